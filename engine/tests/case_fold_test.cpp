// Unicode simple lower-casing, the containment rule of the line scan and
// white-space trimming.
#include "store/case_fold.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tavlen {

namespace {

TEST(CaseFold, LowerCasing) {
  struct {
    const char *name;
    // std::string rather than const char * so that a row can hold a NUL byte: "A\0B" with length 3
    // would otherwise end after the "A".
    std::string in, want;
  } cases[] = {
      {"ascii", "Hello World 42", "hello world 42"},
      {"kelvin sign to ascii k", "\xE2\x84\xAA", "k"},
      {"dotted capital I to ascii i", "\xC4\xB0", "i"},
      {"greek sigma, simple mapping", "\xCE\xA3\xCE\xA3", "\xCF\x83\xCF\x83"},
      {"sharp s stays",
       "STRA\xC3\x9F"
       "E",
       "stra\xC3\x9F"
       "e"},
      {"chinese unchanged", "\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"invalid bytes become U+FFFD",
       "a\xFF"
       "B\xE4\xB8",
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"nul kept", std::string("A\0B", 3), std::string("a\0b", 3)},
  };
  for (const auto &c : cases) EXPECT_EQ(foldLower(c.in), c.want) << c.name;
}

TEST(CaseFold, ContainmentRule) {
  struct {
    const char *name;
    std::string line, query;
    bool want;
  } cases[] = {
      {"ascii any case", "The QUICK fox\n", "quick", true},
      {"absent", "The quick fox\n", "slow", false},
      {"kelvin sign matches k",
       "\xE2\x84\xAA"
       "elvin",
       "kelvin", true},
      {"dotted I matches i", "\xC4\xB0stanbul", "istanbul", true},
      {"non-ascii query folds the line", "\xC3\x89T\xC3\x89", "\xC3\xa9t\xC3\xa9", true},
      {"invalid line bytes as U+FFFD", "x\xFFy", "x\xEF\xBF\xBDy", true},
      {"invalid bytes do not join ascii",
       "ab\xFF"
       "cd",
       "bc", false},
      {"query with line feed at its end", "abc\n", "abc\n", true},
      {"regex metacharacters are text", "a.*b(c)", ".*b(", true},
      {"metacharacters not a pattern", "axxb", "a.*b", false},
  };
  for (const auto &c : cases) EXPECT_EQ(bytesContainsFold(c.line, c.query), c.want) << c.name;
}

// Only the ends are trimmed, so the blank inside "a b" stays. An invalid byte such as \xFF counts
// as text and comes back unchanged, whereas foldLower replaces it.
TEST(CaseFold, TrimsUnicodeWhiteSpace) {
  struct {
    std::string in, want;
  } cases[] = {
      {"  a b \t\r\n", "a b"},
      {"\xE3\x80\x80\xE4\xB8\xAD\xC2\xA0", "\xE4\xB8\xAD"},  // ideographic space, no-break space
      {" \xFF ", "\xFF"},
      {" \t ", ""},
      {"", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(trimSpace(c.in), c.want) << c.in;
}

TEST(CaseFold, PreimagesComeFromTheCaseTables) {
  auto has = [](const std::vector<std::string> &v, const std::string &s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  };
  const auto &k = lowerPreimages(U'k');
  EXPECT_TRUE(has(k, "k") && has(k, "K") && has(k, "\xE2\x84\xAA"));
  // With the three spellings found above, a size of 3 rules out extras and duplicates.
  EXPECT_EQ(k.size(), 3u);
  EXPECT_TRUE(has(lowerPreimages(U'i'), "\xC4\xB0"));
  // A character without case has itself as its one preimage.
  EXPECT_EQ(lowerPreimages(U'\u4E2D'), std::vector<std::string>{"\xE4\xB8\xAD"});
  EXPECT_TRUE(lowerPreimages(U'A').empty());  // nothing lower-cases to a capital
}

}  // namespace

}  // namespace tavlen
