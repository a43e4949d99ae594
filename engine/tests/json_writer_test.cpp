// JSON output conventions: escapes, invalid UTF-8, shortest number digits, empty lists; the
// escaper's and the validator's block-at-a-time scans against a byte-at-a-time rule.
#include "base/json_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "base/utf8.h"

namespace tavlen {

namespace {

// appendJSONString adds to the end of the string it is given, so starting from an empty one leaves
// exactly one literal, with its quotes.
std::string jsonQuoted(std::string_view s) {
  std::string out;
  appendJSONString(out, s);
  return out;
}

// Malformed UTF-8 must still give text that a JSON parser accepts, with one U+FFFD for each byte
// that starts no good sequence. In C3 28 FF the C3 has no continuation byte and is replaced alone,
// 28 stays as "(", and FF is replaced, which gives two replacements around one bracket.
TEST(JSONWriter, Strings) {
  struct {
    // The input is a std::string and not a C string because one case holds a NUL byte, which needs
    // an explicit length.
    const char* name;
    std::string in, want;
  } cases[] = {
      {"plain", "abc", R"("abc")"},
      {"html characters", "<a href=\"x\">&</a>",
       R"("\u003ca href=\"x\"\u003e\u0026\u003c/a\u003e")"},
      {"backslash", "a\\b", R"("a\\b")"},
      {"short escapes", "\n\r\t", R"("\n\r\t")"},
      {"other controls", std::string("\x00\x01\x1f\x08\x0c", 5),
       R"("\u0000\u0001\u001f\u0008\u000c")"},
      {"DEL passes", "\x7f", "\"\x7f\""},
      {"line and paragraph separators", "a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
      {"other non-ASCII kept", "中文 \u2027 \U0001F600", "\"中文 \u2027 \U0001F600\""},
      {"lone continuation byte", "a\x80z", "\"a\uFFFDz\""},
      {"two bad bytes, two replacements", "\xC3\x28\xFF", "\"\uFFFD(\uFFFD\""},
      {"cut sequence", "\xE4\xB8", "\"\uFFFD\uFFFD\""},
      {"overlong slash", "\xC0\xAF", "\"\uFFFD\uFFFD\""},
      {"surrogate half", "\xED\xA0\x80", "\"\uFFFD\uFFFD\uFFFD\""},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\"\uFFFD\uFFFD\uFFFD\uFFFD\""},
      {"empty", "", R"("")"},
  };
  for (const auto& c : cases) {
    std::string got = jsonQuoted(c.in);
    EXPECT_EQ(got, c.want) << c.name;
    // A second opinion from an independent parser: a wrong expectation in the table that is not
    // valid JSON fails here even when the writer agrees with it.
    EXPECT_TRUE(nlohmann::json::accept(got)) << c.name;
  }
}

// Length of the well-formed UTF-8 sequence at s[i] worked out from its code point, or 0.
size_t referenceSequenceLength(std::string_view s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  // The lead byte alone fixes the length. Continuation bytes (80 to BF) and F8 upward cannot start
  // a character and give 0; C0 and C1 pass as length 2 here and fall to the smallest-value check
  // below.
  const size_t len = c < 0x80                ? 1
                     : c >= 0xC0 && c < 0xE0 ? 2
                     : c >= 0xE0 && c < 0xF0 ? 3
                     : c >= 0xF0 && c < 0xF8 ? 4
                                             : 0;
  if (len <= 1) return len;
  // A sequence cut off by the end of the text is malformed, and this test also keeps the loop
  // below from reading past the end.
  if (i + len > s.size()) return 0;
  // The shifted mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
  // 0x07 for four. Each continuation byte then adds six bits.
  char32_t cp = c & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    const unsigned char b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (b & 0x3F);
  }
  // Indexed by length: the smallest code point that needs that many bytes. C0 AF decodes to 0x2F,
  // below 0x80, and is refused as overlong; ED A0 80 decodes to 0xD800, a surrogate; F4 90 80 80
  // decodes to 0x110000, past the last code point.
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[len] || (cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF) return 0;
  return len;
}

// The escaping rule one byte or character at a time.
std::string referenceQuoted(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t len = referenceSequenceLength(s, i);
    char buf[8];
    // Moves on by one byte and not by the length the lead byte promised, so the bytes after it are
    // judged afresh. E4 B8 at the end of a text therefore gives two replacements.
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (len == 1 && (c < 0x20 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&')) {
      static const std::pair<char, std::string_view> shortForms[] = {
          {'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"}, {'\r', "\\r"}, {'\t', "\\t"}};
      const auto* form = std::find_if(std::begin(shortForms), std::end(shortForms),
                                      [&](const auto& f) { return f.first == s[i]; });
      if (form != std::end(shortForms)) {
        out += form->second;
      } else {
        // Six characters and the closing NUL fit the eight-byte buffer, since c is below 0x80 here
        // and needs no more than four hex digits.
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
      }
    } else if (s.substr(i, len) == "\u2028" || s.substr(i, len) == "\u2029") {
      // Valid inside a JSON string, yet written as escapes. The neighbour U+2027 takes the last
      // branch and is copied as it is.
      out += s.substr(i, len) == "\u2028" ? "\\u2028" : "\\u2029";
    } else {
      out += s.substr(i, len);
    }
    // len is at least 1 here, because the zero case has already continued, so the loop always
    // moves on.
    i += len;
  }
  return out + "\"";
}

// Random texts from pieces that sit on either side of the 16-byte blocks: long plain runs,
// every escaped byte, characters of each length, the separators, broken sequences.
TEST(JSONWriter, BlockScansKeepTheByteRule) {
  // Joined pieces can form characters that no single piece holds: C3 followed by 80 is a valid
  // two-byte character, while C3 followed by "a" is broken. The run of 37 covers two whole 16-byte
  // blocks and five bytes more, which shifts whatever follows it against the block edges.
  const std::vector<std::string> pieces = {"a",
                                           "The quick brown fox ",
                                           std::string(37, 'x'),
                                           " ",
                                           "\x7f",
                                           "\"",
                                           "\\",
                                           "<",
                                           ">",
                                           "&",
                                           "\n",
                                           "\r",
                                           "\t",
                                           std::string(1, '\0'),
                                           "\x1f",
                                           "\xC3\xA9",
                                           "中文",
                                           "\U0001F600",
                                           "\u2028",
                                           "\u2029",
                                           "\u2027",
                                           "\x80",
                                           "\xC0\xAF",
                                           "\xC3",
                                           "\xE4\xB8",
                                           "\xED\xA0\x80",
                                           "\xF4\x90\x80\x80",
                                           "\xF0\x9F\x98",
                                           "\xFF",
                                           "\xE2\x80"};
  // The fixed seed makes a failing round repeatable with the same standard library.
  std::mt19937 rng(2026);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // A count of 0 gives the empty text, which must quote to two quotes and count as valid UTF-8.
    const int count = std::uniform_int_distribution<int>(0, 24)(rng);
    for (int k = 0; k < count; ++k)
      text += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(rng)];
    ASSERT_EQ(jsonQuoted(text), referenceQuoted(text)) << testing::PrintToString(text);
    bool valid = true;
    // Stops at the first malformed byte. There len is 0 and i stays put, so the valid flag is what
    // ends the loop.
    for (size_t i = 0; i < text.size() && valid;) {
      const size_t len = referenceSequenceLength(text, i);
      valid = len != 0;
      i += len;
    }
    ASSERT_EQ(isValidUTF8(text), valid) << testing::PrintToString(text);
  }
}

// Plain digits are expected from 1e-6 up to 1e20 and an exponent outside that range, as the pairs
// 1e20 and 1e21, and 1e-6 and 1e-7, show. Near 1.7e9 neighbouring doubles lie about 2.4e-7 apart,
// so nanoseconds do not survive and seven decimals are enough for 1712345678.123456789.
TEST(JSONWriter, NumbersInShortestDigits) {
  struct {
    double in;
    std::string want;
  } cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {-3, "-3"},
      {0.1, "0.1"},
      {1.5, "1.5"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1.5e300, "1.5e+300"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {1.25e-10, "1.25e-10"},
      {123456789012, "123456789012"},
      // Modification times in seconds with their nanoseconds.
      {1712345678.123456789, "1712345678.1234567"},
      {1700000000.5, "1700000000.5"},
      {static_cast<double>(1712345678123456789LL) / 1e9, "1712345678.1234567"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatJSONNumber(c.in), c.want) << c.want;
    // Shortest must not mean lossy: the digits have to parse back to the same double. Minus zero
    // equals zero in this comparison, so its sign is checked by the text alone.
    EXPECT_EQ(nlohmann::json::parse(formatJSONNumber(c.in)).get<double>(), c.in) << c.want;
  }
}

// The integer -9007199254740993 is -(2^53 + 1), which no double can hold, so it comes out right
// only if integers are never routed through the floating-point path.
TEST(JSONWriter, ObjectsListsAndFailure) {
  jsonWriter w;
  w.beginObject()
      .member("a", 1)
      .key("empty")
      .strings({})
      .key("list")
      .strings({"x", "<y>"})
      .key("nested")
      .beginArray()
      .beginObject()
      .member("k", true)
      .endObject()
      .null()
      .endArray()
      .member("mtime", 1.25)
      .member("n", int64_t{-9007199254740993})
      .member("s", "t")
      .endObject();
  EXPECT_FALSE(w.failed());
  EXPECT_EQ(w.text(),
            R"({"a":1,"empty":[],"list":["x","\u003cy\u003e"],"nested":[{"k":true},null],)"
            R"("mtime":1.25,"n":-9007199254740993,"s":"t"})");

  // JSON has no form for these three values. The writer records the failure for its caller to ask
  // about, and the chained calls after the bad value still have to work.
  for (double bad : {NAN, INFINITY, -INFINITY}) {
    jsonWriter f;
    f.beginObject().member("x", bad).endObject();
    EXPECT_TRUE(f.failed());
  }
}

}  // namespace

}  // namespace tavlen
