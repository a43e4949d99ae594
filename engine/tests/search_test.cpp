// Full-text search: the fast content scan held to the line-by-line rule on
// random and adversarial files, and /api/search over a real engine, converted documents
// through the real converter.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <tuple>

#include "base/gb18030.h"
#include "base/utf8.h"
#include "harness.h"
#include "opened_file.h"
#include "store/case_fold.h"
#include "store/html_text.h"
#include "store/search_finder.h"
#include "store/search_needle.h"
#include "store/search_scan.h"
#include "store/text_decoding.h"

namespace tavlen {

namespace {

using json = nlohmann::json;

// What one scan gave: its return value and its hits in the order reported. Equality covers both,
// so two scanners agree only if they also stop at the same point when time runs out.
struct scanOutcome {
  bool inTime = true;
  std::vector<std::pair<int64_t, std::string>> hits;
  bool operator==(const scanOutcome &) const = default;
};

using scanner = bool (*)(int, int64_t, const scanQuery &, scanClock::time_point, const hitSink &);

// Runs one scanner over a file with the clock taken out of play: the deadline is either a second
// in the past or an hour ahead. The sink returns false once `cap` hits are stored, which asks the
// scanner to stop. `query` must already be folded.
scanOutcome run(scanner scan, const std::string &path, const std::string &query, bool late,
                size_t cap) {
  scanOutcome out;
  auto deadline =
      late ? scanClock::now() - std::chrono::seconds(1) : scanClock::now() + std::chrono::hours(1);
  // Holds the descriptor open until the scan has returned.
  const examinedFile file = harness::openedAt(path);
  out.inTime = scan(file.fd.get(), file.st.st_size, scanQuery(query), deadline,
                    [&](int64_t line, std::string_view text) {
                      // The view is copied because the scanner's buffer need not outlive the call.
                      out.hits.emplace_back(line, std::string(text));
                      return out.hits.size() < cap;
                    });
  return out;
}

// Pieces chosen where Unicode lower-casing and ASCII folding part ways, plus
// invalid bytes.
const std::vector<std::string> kPieces = {
    "a",
    "b",
    "k",
    "K",
    "i",
    "I",
    "ki",
    "KI",
    "\xE2\x84\xAA",
    "\xC4\xB0",
    "\xE4\xB8\xAD",
    "\xE6\x96\x87",
    "\xC3\xA9",
    "\xC3\x89",
    " ",
    "\t",
    "\r",
    "\xEF\xBF\xBD",
    "\xFF",
    "\xE4\xB8",
    "\x80",
    "Hello",
    "hELLo ",
    "\xCE\xA3",
};
// The pieces that are valid UTF-8 and not U+FFFD: texts that encode to GB18030 and back.
const std::vector<std::string> kValidPieces = [] {
  // Reads kPieces while the program starts up, so that list has to stay defined above this one:
  // within a file such objects are set up in the order they are written.
  std::vector<std::string> out;
  for (const std::string &p : kPieces)
    if (isValidUTF8(p) && p != "\xEF\xBF\xBD") out.push_back(p);
  return out;
}();

// GB18030 bytes, among them the two forms of U+20AC (0x80 and 0xA2E3), the
// forms of U+212A and U+0130, the GB18030 form of "中" and its UTF-8 form (which
// decodes to other characters).
const std::vector<std::string> kGBPieces = {
    "a",
    "k",
    "K",
    "i",
    "I",
    "Hello",
    " ",
    "\r",
    "\x80",
    "\xA2\xE3",
    "\xD6\xD0",
    "\xE4\xB8\xAD",
    gb18030Encode("\xE2\x84\xAA").bytes,
    gb18030Encode("\xC4\xB0").bytes,
    gb18030Encode("\xE6\x96\x87").bytes,
};

// Joins 0 to 11 pieces to a line, so empty lines occur, and neighbours can form new characters:
// "\xE4\xB8" followed by "\x80" is valid UTF-8. About a quarter of the line ends are CRLF, and the
// last line goes without an end about half the time.
std::string randomLines(std::mt19937 &rng, const std::vector<std::string> &pieces, int lines) {
  std::string out;
  for (int l = 0; l < lines; ++l) {
    int n = static_cast<int>(rng() % 12);
    for (int p = 0; p < n; ++p) out += pieces[rng() % pieces.size()];
    if (l + 1 < lines || rng() % 2) out += rng() % 4 == 0 ? "\r\n" : "\n";
  }
  return out;
}

// Folded queries: fixed adversarial ones and pieces of the file's own folded
// text.
std::vector<std::string> queriesFor(std::mt19937 &rng, const std::string &text) {
  // "a\nb" and "b\n" hold a line feed and so cannot match inside any single line; both scanners
  // must agree on that. The sigma is the folded form of the capital among the pieces.
  std::vector<std::string> qs = {"k",
                                 "i",
                                 "ki",
                                 "hello",
                                 "ab",
                                 "@",
                                 "\xE4\xB8\xAD",
                                 "\xC3\xA9",
                                 "\xEF\xBF\xBD",
                                 "a\nb",
                                 "b\n",
                                 "\xCF\x83",
                                 "kihello",
                                 "hello k",
                                 "\xE4\xB8\xAD"
                                 "a",
                                 "\xE2\x82\xAC",
                                 "a\xE2\x82\xAC\xE4\xB8\xAD"};
  std::string folded = foldLower(text);
  for (int n = 0; n < 4 && !folded.empty(); ++n) {
    // The start moves back and the end moves on over UTF-8 continuation bytes, so a query does not
    // begin or end inside a character. In 中文 (6 bytes) with at = 1 and len = 2, the start goes
    // back to 0, the end of 2 moves to 3, and the query is 中.
    size_t at = rng() % folded.size(), len = 1 + rng() % 6;
    while (at > 0 && (static_cast<unsigned char>(folded[at]) & 0xC0) == 0x80) --at;
    size_t end = std::min(folded.size(), at + len);
    while (end < folded.size() && (static_cast<unsigned char>(folded[end]) & 0xC0) == 0x80) ++end;
    std::string q = folded.substr(at, end - at);
    if (!q.empty()) qs.push_back(q);
  }
  return qs;
}

// Holds scanFile to scanFileByLines for each query, with time to spare and with the deadline
// already past. The number of hits is added to `hitsSeen`, so that the caller can tell agreement
// on matches from agreement on nothing.
void expectSameAnswers(const std::string &path, const std::string &text, std::mt19937 &rng,
                       const std::string &what, int64_t &hitsSeen) {
  for (const auto &q : queriesFor(rng, text)) {
    for (bool late : {false, true}) {
      // In about a third of the runs the sink stops after 1 to 20 hits, which falls on both sides
      // of the limit for one document; 1000 leaves that limit to the scanner.
      size_t cap = rng() % 3 == 0 ? 1 + rng() % 20 : 1000;
      auto slow = run(scanFileByLines, path, q, late, cap);
      auto fast = run(scanFile, path, q, late, cap);
      // A failed ASSERT returns from this function only; the test that called it goes on with its
      // next file.
      ASSERT_EQ(fast, slow) << what << " query [" << q << "] late " << late << " cap " << cap;
      hitsSeen += static_cast<int64_t>(slow.hits.size());
    }
  }
}

// The finder's block probes against a plain left-to-right search: texts of a few blocks
// over a small alphabet, so that probe bytes and whole matches fall on every block edge.
TEST(SearchScan, FinderEqualsPlainSearch) {
  // Ten bytes, picked one at a time: the two bytes of é also turn up alone, and capitals can stand
  // in the query, where they match only themselves.
  const std::string alphabet = "abAB k\nK\xC3\xA9";
  std::mt19937 rng(314);
  auto pick = [&](size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += alphabet[rng() % alphabet.size()];
    return out;
  };
  auto plain = [](std::string_view text, std::string_view query, size_t from) {
    // Folding goes one way: a query 'k' matches 'k' and 'K', a query 'K' only 'K'. Setting bit
    // 0x20 cannot turn any other byte into a letter of the query.
    auto same = [](char q, char c) { return c == q || (q >= 'a' && q <= 'z' && (c | 0x20) == q); };
    // Written as a sum because text.size() - query.size() would wrap around for a text shorter
    // than the query.
    for (size_t at = from; at + query.size() <= text.size(); ++at)
      if (std::equal(query.begin(), query.end(), text.begin() + static_cast<long>(at), same))
        return at;
    return std::string_view::npos;
  };
  for (int round = 0; round < 4000; ++round) {
    const std::string query = pick(1 + rng() % 4);
    const std::string text = pick(rng() % 120);
    // The start may equal the length of the text, where nothing can be found any more.
    const size_t from = text.empty() ? 0 : rng() % (text.size() + 1);
    ASSERT_EQ(asciiFoldFinder(query).find(text, from), plain(text, query, from))
        << testing::PrintToString(query) << " in " << testing::PrintToString(text) << " from "
        << from;
  }
}

TEST(SearchScan, FastScanEqualsLineByLineRule) {
  harness::tempDir dir;
  // A fixed seed: the same files and queries come up in every run, so a failure can be repeated.
  std::mt19937 rng(20240917);
  int64_t hitsSeen = 0;
  for (int round = 0; round < 150; ++round) {
    int lines = 1 + static_cast<int>(rng() % 200);
    struct variant {
      const char *name;
      std::string bytes;
      std::string text;  // where queries are taken from; the bytes when empty
    } variants[] = {
        {"raw bytes", randomLines(rng, kPieces, lines), ""},
        {"utf-8 with mark", "\xEF\xBB\xBF" + randomLines(rng, kValidPieces, lines), ""},
        {"gb18030", gb18030Encode(randomLines(rng, kValidPieces, lines)).bytes, ""},
        {"gb18030 with every form of a character", randomLines(rng, kGBPieces, lines), ""},
    };
    // Taken from the decoded text, since queries are UTF-8 and pieces of the GB18030 bytes would
    // seldom match. The index is the row's place in the table above, so a row added before it has
    // to move it.
    variants[3].text = gb18030Decode(variants[3].bytes).text;
    for (const auto &v : variants) {
      std::string path = dir.write("f.txt", v.bytes);
      expectSameAnswers(path, v.text.empty() ? v.bytes : v.text, rng, v.name, hitsSeen);
    }
  }
  // Two scanners that both find nothing would agree as well; this makes sure that the comparison
  // was about real matches.
  EXPECT_GT(hitsSeen, 10000);
}

// Converted documents: the text split at line feeds, each line lower-cased and
// searched for the query.
TEST(SearchScan, TextScanEqualsLineByLineRule) {
  std::mt19937 rng(99);
  int64_t hitsSeen = 0;
  for (int round = 0; round < 300; ++round) {
    std::string text = randomLines(rng, round % 2 ? kPieces : kValidPieces, 1 + rng() % 100);
    for (const auto &q : queriesFor(rng, text)) {
      size_t cap = rng() % 3 == 0 ? 1 + rng() % 20 : 1000;
      std::vector<std::pair<int64_t, std::string>> slow, fast;
      std::string_view rest = text;
      // The rule written out plainly: number lines from 1, fold each, look for the query, stop at
      // the sink's cap or at the limit for one document. A text ending in a line feed yields one
      // more empty line, which cannot match because no query is empty.
      for (int64_t line = 1; slow.size() < std::min<size_t>(cap, kHitsPerDocument); ++line) {
        size_t lf = rest.find('\n');
        std::string_view one = rest.substr(0, lf);
        // Searched in folded form but stored as it stands in the text, including a carriage return
        // at its end.
        if (foldLower(one).find(q) != std::string::npos) slow.emplace_back(line, one);
        // Comes after the test of the line, so that a last line without line feed is still
        // searched.
        if (lf == std::string_view::npos) break;
        rest.remove_prefix(lf + 1);
      }
      scanText(text, scanQuery(q), [&](int64_t line, std::string_view one) {
        fast.emplace_back(line, one);
        return fast.size() < cap;
      });
      ASSERT_EQ(fast, slow) << "query [" << q << "] cap " << cap << " text [" << text << "]";
      hitsSeen += static_cast<int64_t>(slow.size());
    }
  }
  EXPECT_GT(hitsSeen, 5000);
}

// HTML passed over unconverted: whenever its search text (the decoded text with tags blanked)
// has a matching line, the judgement on its own bytes lets it through; and it does turn away
// documents, so that the test is not passed by letting everything through.
TEST(SearchScan, HTMLJudgedFromItsBytesMissesNoMatch) {
  // Whole tags, halves that pair up with whatever follows, a tag that runs across a line feed, and
  // an entity.
  const std::vector<std::string> tags = {"<b>", "</b>", "<", ">", "<>", "<i\n x>", "&amp;"};
  // Takes the list by value, so the shared piece lists stay as they are.
  auto withTags = [&](std::vector<std::string> pieces) {
    pieces.insert(pieces.end(), tags.begin(), tags.end());
    return pieces;
  };
  const std::vector<std::string> raw = withTags(kPieces), valid = withTags(kValidPieces),
                                 gbForms = withTags(kGBPieces);
  std::mt19937 rng(4711);
  int matched = 0, turnedAway = 0;
  for (int round = 0; round < 300; ++round) {
    const int lines = 1 + static_cast<int>(rng() % 40);
    const std::string docs[] = {
        randomLines(rng, raw, lines),
        "\xEF\xBB\xBF" + randomLines(rng, valid, lines),
        gb18030Encode(randomLines(rng, valid, lines)).bytes,
        randomLines(rng, gbForms, lines),
    };
    for (const std::string &bytes : docs) {
      // The exact answer comes from decoding and blanking the whole document; mayMatchDecoded sees
      // only the undecoded bytes.
      const std::string text = blankTags(decodeText(bytes).text);
      std::vector<std::string> queries = queriesFor(rng, text);
      // Queries that touch the markup: "b>" and "<b" are made of tag characters, and "zq" is in
      // none of the pieces.
      queries.insert(queries.end(), {"b>", "<b", "a b", "zq", "amp"});
      for (const std::string &q : queries) {
        const scanQuery query(q);
        bool hit = false;
        // The assignment yields true and is negated, so the sink returns false and the scan ends
        // at its first hit.
        scanText(text, query, [&](int64_t, std::string_view) { return !(hit = true); });
        const bool may = mayMatchDecoded(bytes, query);
        // One direction only: letting a document through that has no match costs work, turning one
        // away that has a match would lose it.
        ASSERT_TRUE(may || !hit) << "query [" << q << "] in [" << bytes << "]";
        matched += hit;
        turnedAway += !may;
      }
    }
  }
  EXPECT_GT(matched, 1000);
  EXPECT_GT(turnedAway, 1000);
}

TEST(SearchScan, FastScanEqualsLineByLineRuleOnLargeFiles) {
  harness::tempDir dir;
  std::mt19937 rng(7);
  int64_t hitsSeen = 0;
  // A clean GB18030 start (so the file is judged GB18030), then lines that fail
  // to decode.
  std::string gbStart = gb18030Encode(randomLines(rng, kValidPieces, 6000)).bytes;
  // The random tail mixes lead bytes without a valid partner into complete characters, so decoding
  // goes wrong only after the encoding has been settled by the start.
  std::string gbBroken =
      gbStart +
      randomLines(rng, {"\x81", "\xE4\xB8\xAD", "k", "\xFE\x39", "ab", "\x81\x61\x62", "\x81\x40"},
                  3000);
  std::string manyLines;
  for (int i = 0; i < 40000; ++i)
    manyLines += i % 3001 == 0 || i == 16383 ? "the Kind one\n" : "plain line\n";
  std::string longLine =
      std::string(2500000, 'x') + "KIND\xE2\x84\xAA" + std::string(10, 'y') + "\nkind\n";
  // The z's and their line feed leave two bytes up to the limit, so the scan sees "KI" of the
  // second line: "ki" is found there, "kind" is not, and the last line is out of reach.
  std::string beyondLimit = std::string(kScanLimit - 3, 'z') + "\nKIND and kind\nkind\n";
  struct {
    const char *name;
    std::string bytes;
  } files[] = {
      {"gb18030 with broken lines after the first 64 KiB", gbBroken},
      {"40000 lines: the clock test falls on line 16384", manyLines},
      {"a line longer than the buffer", longLine},
      {"a match cut by the 8 MiB limit", beyondLimit},
      {"one line without line feed", std::string(3000000, 'k')},
  };
  for (const auto &f : files) {
    std::string path = dir.write("big.txt", f.bytes);
    // Each pass draws new queries and caps. Random queries come from the first 200,000 bytes only,
    // while the scans run over the whole file.
    for (int n = 0; n < 3; ++n)
      expectSameAnswers(path, f.bytes.substr(0, 200000), rng, f.name, hitsSeen);
  }
  EXPECT_GT(hitsSeen, 100);
}

TEST(SearchScan, KnownAnswers) {
  harness::tempDir dir;
  // The literal is split before "ELVIN" because a hex escape takes in every hex digit that
  // follows, and E is one.
  std::string path = dir.write("a.md",
                               "\xEF\xBB\xBFKelvin line\r\nnothing\n  \xE2\x84\xAA"
                               "ELVIN\t\r\n");
  auto got = run(scanFile, path, "kelvin", false, 100);
  ASSERT_EQ(got.hits.size(), 2u);
  EXPECT_EQ(got.hits[0], (std::pair<int64_t, std::string>{1, "Kelvin line"}));
  EXPECT_EQ(got.hits[1], (std::pair<int64_t, std::string>{3,
                                                          "  \xE2\x84\xAA"
                                                          "ELVIN\t"}));

  // The match begins 100 bytes past the scan limit and must not be found.
  std::string big = dir.write("big.txt", std::string(kScanLimit + 100, 'a') + "needle\n");
  EXPECT_TRUE(run(scanFile, big, "needle", false, 100).hits.empty());
  // A file that is not there counts as done in time, not as a search cut short by the clock.
  EXPECT_TRUE(run(scanFile, dir.at("missing.txt"), "a", false, 100).inTime);

  std::string many;
  for (int i = 1; i <= 20; ++i) many += "hit " + std::to_string(i) + "\n";
  // The sink would take 1000 hits, so it is the scanner's own limit that ends the scan among the
  // 20 matching lines.
  auto capped = run(scanFile, dir.write("m.md", many), "hit", false, 1000);
  ASSERT_EQ(capped.hits.size(), static_cast<size_t>(kHitsPerDocument));
  EXPECT_EQ(capped.hits.back().first, kHitsPerDocument);
}

// The stretch is the longest run of characters with a single form in the file, one that can be
// looked for byte by byte. In "kivomarker" the letters k and i are out, which leaves "vomar" and
// "er"; in "ab€cde" the euro sign splits "ab" from the longer "cde". A query made up only of
// excluded characters has none.
TEST(SearchScan, PlainStretches) {
  struct {
    std::string query;
    std::optional<std::string> stretch;
  } cases[] = {
      {"zqxjvwunfound", "zqxjvwunfound"},
      {"kivomarker", "vomar"},  // U+212A folds to k, U+0130 to i
      {"ki", std::nullopt},
      {"\xC3\xA9t\xC3\xA9", "t"},  // é has its capital
      {"\xE4\xB8\xAD\xE6\x96\x87 x", "\xE4\xB8\xAD\xE6\x96\x87 x"},
      {"ab\xE2\x82\xAC"
       "cde",
       "cde"},  // U+20AC has two GB18030 forms
      {"\xEF\xBF\xBD", std::nullopt},
      {"a\nb", "a\nb"},
  };
  for (const auto &c : cases) {
    auto got = plainStretchOf(c.query);
    // Stops the test if one side is empty, as the checks after it dereference both.
    ASSERT_EQ(got.has_value(), c.stretch.has_value()) << c.query;
    if (!got) continue;
    EXPECT_EQ(got->utf8, *c.stretch) << c.query;
    EXPECT_EQ(got->gb18030, gb18030Encode(*c.stretch).bytes) << c.query;
  }
  EXPECT_EQ(plainStretchOf("\xE4\xB8\xAD")->gb18030, "\xD6\xD0");
}

// Every GB18030 sequence of one to four bytes, decoded alone: the code points
// reached by exactly one of them are those the scan may look for by their form.
TEST(SearchScan, GB18030FormsAreCountedOverEverySequence) {
  // A counter for each code point that stops at 2: "once" and "more than once" are all that
  // matters, and a byte is enough for that.
  std::vector<unsigned char> count(0x110000, 0);
  // Counts a sequence only if it decodes without error to exactly one character; a text longer
  // than its first character means the bytes were several characters.
  auto tally = [&](std::string_view bytes) {
    gbDecoded d = gb18030Decode(bytes);
    size_t len = 0;
    if (d.hadError || d.text.empty()) return;
    char32_t cp = decodeRune(d.text, 0, &len);
    if (len == d.text.size() && count[cp] < 2) ++count[cp];
  };
  char b[4];
  for (int c = 0; c <= 0xFF; ++c) {
    b[0] = static_cast<char>(c);
    tally({b, 1});
    // A second byte is tried only after a lead byte of 0x81 or more; a smaller first byte is a
    // character by itself and was counted above.
    for (int t = 0; t <= 0xFF && c >= 0x81; ++t) {
      b[1] = static_cast<char>(t);
      tally({b, 2});
    }
  }
  for (int b1 = 0x81; b1 <= 0xFE; ++b1)
    for (int b2 = 0x30; b2 <= 0x39; ++b2)
      for (int b3 = 0x81; b3 <= 0xFE; ++b3)
        for (int b4 = 0x30; b4 <= 0x39; ++b4) {
          // Second and fourth bytes run over the ten digits, which makes 126 * 10 * 126 * 10 =
          // 1587600 sequences.
          char s[4] = {static_cast<char>(b1), static_cast<char>(b2), static_cast<char>(b3),
                       static_cast<char>(b4)};
          tally({s, 4});
        }
  size_t multiple = 0;
  for (char32_t cp = 0; cp < count.size(); ++cp) {
    // Surrogates are no characters and are left out of the comparison.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    // Holds both ways: a code point reached by no sequence must be answered false, just like one
    // reached by two.
    ASSERT_EQ(hasOneGB18030Form(cp), count[cp] == 1) << std::hex << static_cast<uint32_t>(cp);
    multiple += count[cp] > 1;
  }
  EXPECT_FALSE(hasOneGB18030Form(0x20AC));
  EXPECT_TRUE(hasOneGB18030Form(0x4E2D));
  EXPECT_GT(multiple, 0u);
}

// Escapes the query, so spaces, NUL and invalid bytes reach the engine as they are.
json search(harness::engine &e, const std::string &q) {
  return harness::getJSON(e, "/api/search?q=" + harness::queryEscape(q));
}

TEST(Search, QueriesThatFindNothingOrAreOdd) {
  harness::tempDir root;
  root.write("a.md", std::string(250, 'a') + "\nregex a.*[( here\nnul\n");
  harness::engine e(root.path());

  // A query of nothing but blanks is answered with the empty list alone, without the counts that
  // other searches carry.
  EXPECT_EQ(e.get("/api/search?q=%20%20%20").body, R"({"results":[]})");
  EXPECT_EQ(e.get("/api/search").body, R"({"results":[]})");
  EXPECT_EQ(e.get("/api/search?q=%E3%80%80%09").body,
            R"({"results":[]})");  // U+3000 and tab

  struct {
    const char *name;
    std::string query;
    std::vector<int64_t> lines;
  } cases[] = {
      {"10,000 characters, cut to 200", std::string(10000, 'a'), {1}},
      {"201 characters: one too many for the line after the cut", std::string(200, 'a') + "b", {1}},
      {"regex metacharacters are plain text", "A.*[(", {2}},
      {"NUL byte", std::string("nu\0l", 4), {}},
      {"invalid UTF-8", "\xFF\xFE", {}},
      {"kelvin sign in the query folds to k", "\xE2\x84\xAA", {}},
  };
  for (const auto &c : cases) {
    json r = search(e, c.query);
    std::vector<int64_t> lines;
    for (const auto &h : r["results"]) lines.push_back(h["line"].get<int64_t>());
    EXPECT_EQ(lines, c.lines) << c.name;
    EXPECT_EQ(r["partial"], false) << c.name;
    EXPECT_EQ(r["scanned"], 1) << c.name;
    EXPECT_EQ(r["total"], 1) << c.name;
    EXPECT_EQ(r["big"], 0) << c.name;
  }
  // The reported text is cut to 200 characters too, though the line has 250.
  EXPECT_EQ(search(e, std::string(10000, 'a'))["results"][0]["text"], std::string(200, 'a'));
}

// A listed document replaced by a named pipe while the listing is cached: opened without
// waiting for a writer, and passed over as no regular file, for every kind read for search.
TEST(Search, NamedPipeReplacingAListedDocumentIsPassedOver) {
  harness::tempDir root;
  for (const char *name : {"a.md", "b.txt", "c.csv", "d.html", "e.docx"})
    root.write(std::string("sub/") + name, "x\n");
  root.write("sub/z.md", "needle\n");
  harness::engine e(root.path());
  ASSERT_EQ(e.get("/api/list").status, 200);  // cached now: the root itself stays unchanged
  // Only the entries of sub change, so the root folder keeps its time and the cached listing still
  // names these files as documents.
  for (const char *name : {"a.md", "b.txt", "c.csv", "d.html", "e.docx"}) {
    const std::string path = root.at(std::string("sub/") + name);
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  }
  json r = search(e, "needle");
  ASSERT_EQ(r["results"].size(), 1u) << r;
  EXPECT_EQ(r["results"][0]["path"], "sub/z.md");
  // The five pipes count as scanned along with z.md, so passing over them does not make the search
  // partial.
  EXPECT_EQ(r["scanned"], 6);
  EXPECT_EQ(r["partial"], false);
}

TEST(Search, NameHitsStopTheContentPassAt300) {
  harness::tempDir root;
  for (int i = 0; i < 400; ++i) root.write("d/Note-" + std::to_string(i) + ".md", "note\n");
  harness::engine e(root.path());
  json r = search(e, "NOTE");
  ASSERT_EQ(r["results"].size(), 300u);
  EXPECT_EQ(r["results"][0]["line"], 0);
  EXPECT_EQ(r["results"][0]["text"], "");
  EXPECT_EQ(r["partial"], true);
  EXPECT_EQ(r["scanned"], 0);
  EXPECT_EQ(r["total"], 400);
  // Read as raw text, since the parsed form sorts the members. Which note comes first is left
  // open.
  const std::string body = e.get("/api/search?q=NOTE").body;  // members in their order
  EXPECT_TRUE(body.starts_with(R"({"results":[{"path":"d/Note-)")) << body.substr(0, 80);
  EXPECT_TRUE(body.find(R"(","line":0,"text":""})") != std::string::npos);
  EXPECT_TRUE(body.ends_with(R"(],"partial":true,"scanned":0,"total":400,"big":0})"));
}

TEST(Search, ContentHitsByKind) {
  harness::tempDir root;
  std::string twenty;
  for (int i = 1; i <= 20; ++i) twenty += "Line " + std::to_string(i) + " has the Word\n";
  root.write("many.md", twenty);
  root.write("crlf.txt", "first\r\n  a WORD with crlf \r\n");
  root.write("gb.txt",
             gb18030Encode("\xE7\xAC\xAC\xE4\xB8\x80\xE8\xA1\x8C\n"               // 第一行
                           "\xE4\xB8\xAD\xE6\x96\x87\xE6\x90\x9C\xE7\xB4\xA2\n")  // 中文搜索
                 .bytes);
  // The word inside this file must not be found; a .pdf is matched by its name only, as the search
  // for PAPER below shows.
  root.write("paper.pdf", "%PDF-1.4 word\n");
  root.write("page.html", "<p>the <b>word</b> in html</p>\n");
  // Leading blanks are dropped before the text is cut to 200, so the hit reads "word" and 196 x's.
  root.write("long.md", std::string(300, ' ') + "word" + std::string(300, 'x') + "\n");
  // One long Chinese paragraph (a line of 600 code points) with the match far into it.
  std::string para;
  for (int i = 0; i < 600; ++i) para += i == 450 ? "W" : "\xE5\xAD\x97";  // 字
  // The W marked the place of one character; putting "word" there makes 603 code points, with 450
  // in front of the match.
  root.write("para.md", para.replace(para.find('W'), 1, "word") + "\n");
  harness::writeDocx(root.at("letter.docx"),
                     "<w:p><w:r><w:t>First</w:t></w:r></w:p><w:p><w:r><w:t> </w:t></w:r></w:p>"
                     "<w:p><w:r><w:t>Second wo</w:t></w:r><w:r><w:t>rd</w:t></w:r></w:p>");
  std::string big(10 * 1024 * 1024, 'b');
  big[100] = '\n';
  big.replace(9 * 1024 * 1024, 6, "\nword\n");  // beyond the first 8 MiB
  root.write("big.log", big);
  harness::engine e(root.path());

  json r = search(e, "wOrD");
  std::map<std::string, std::vector<int64_t>> lines;
  std::map<std::string, std::string> firstText;
  std::vector<std::string> order;
  // Files are listed in `order` when their first hit appears, and emplace keeps the text of that
  // first hit, as it does not overwrite.
  for (const auto &h : r["results"]) {
    std::string p = h["path"];
    if (lines[p].empty()) order.push_back(p);
    lines[p].push_back(h["line"]);
    firstText.emplace(p, h["text"]);
  }
  std::vector<int64_t> fifteen;
  for (int i = 1; i <= 15; ++i) fifteen.push_back(i);
  // Twenty lines match; the limit for one document keeps the first fifteen.
  EXPECT_EQ(lines["many.md"], fifteen);
  EXPECT_EQ(lines["crlf.txt"], std::vector<int64_t>{2});
  EXPECT_EQ(firstText["crlf.txt"], "a WORD with crlf");
  EXPECT_EQ(lines["page.html"], std::vector<int64_t>{1});
  EXPECT_EQ(lines["letter.docx"], std::vector<int64_t>{2});  // blank paragraphs do not count
  EXPECT_EQ(firstText["long.md"], "word" + std::string(196, 'x'));
  const std::string around = firstText["para.md"];
  EXPECT_EQ(runeCount(around), 200u);
  // find() counts bytes: 98 characters of three bytes stand in front of the word, and 98 + 4 + 98
  // makes the 200.
  EXPECT_EQ(around.find("word"), 98u * 3) << "the match sits in the middle of the text";
  // count() is used because indexing the map would create the entry it is asked about.
  EXPECT_FALSE(lines.count("paper.pdf"));
  EXPECT_FALSE(lines.count("big.log"));
  // Smallest document first: crlf.txt (29 bytes) before page.html before
  // many.md.
  auto pos = [&](const std::string &p) { return std::find(order.begin(), order.end(), p); };
  EXPECT_LT(pos("crlf.txt"), pos("page.html"));
  EXPECT_LT(pos("page.html"), pos("many.md"));
  // All nine files count as scanned, among them the .pdf and the log; the log is also counted in
  // "big", as only its first part was searched.
  EXPECT_EQ(r["scanned"], 9);
  EXPECT_EQ(r["total"], 9);
  EXPECT_EQ(r["big"], 1);
  EXPECT_EQ(r["partial"], false);

  json gb = search(e, "\xE4\xB8\xAD\xE6\x96\x87");  // 中文
  ASSERT_EQ(gb["results"].size(), 1u);
  EXPECT_EQ(gb["results"][0]["path"], "gb.txt");
  EXPECT_EQ(gb["results"][0]["line"], 2);
  EXPECT_EQ(gb["results"][0]["text"], "\xE4\xB8\xAD\xE6\x96\x87\xE6\x90\x9C\xE7\xB4\xA2");

  json name = search(e, "PAPER");
  ASSERT_EQ(name["results"].size(), 1u);
  EXPECT_EQ(name["results"][0]["line"], 0);
}

// Converted documents searched line by line: a .docx by its non-blank paragraphs, an office
// document by the lines of the real converter's plain text; a rewrite under the old modification
// time is still searched from the text cache.
TEST(Search, ConvertedDocumentsThroughTheRealConverter) {
  harness::tempDir root;
  harness::writeDocx(
      root.at("letter.docx"),
      "<w:p><w:r><w:t>Zebra first</w:t></w:r></w:p><w:p><w:r><w:t> </w:t></w:r></w:p>"
      "<w:p><w:r><w:t>plain</w:t></w:r></w:p>"
      "<w:p><w:r><w:t>second ze</w:t></w:r><w:r><w:t>BRA</w:t></w:r></w:p>"
      "<w:r><w:t>zebra after the last paragraph</w:t></w:r>");
  // 你好 in the Chinese code page.
  const std::string rtf =
      "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}\\f0 "
      "Title\\par\\par \\'c4\\'e3\\'ba\\'c3 ZEBRA one\\par two\\par\\tab three zebra\\tab\\par}";
  root.write("note.rtf", rtf);
  // Its bytes contain the query, but it cannot be converted: no hit is expected, and it still
  // counts as scanned.
  root.write("broken.doc", "zebra, but no word-processor document\n");
  harness::engine e(root.path());

  struct {
    const char *name;
    std::string query;
    std::vector<std::tuple<std::string, int64_t, std::string>> hits;
  } cases[] = {
      {"any case, smallest document first",
       "zEbRa",
       {{"note.rtf", 3, "\xE4\xBD\xA0\xE5\xA5\xBD ZEBRA one"},
        {"note.rtf", 5, "three zebra"},
        {"letter.docx", 1, "Zebra first"},
        {"letter.docx", 3, "second zeBRA"}}},
      {"Chinese from the code page",
       "\xE4\xBD\xA0\xE5\xA5\xBD",
       {{"note.rtf", 3, "\xE4\xBD\xA0\xE5\xA5\xBD ZEBRA one"}}},
      {"the name and the text", "NOTE", {{"note.rtf", 0, ""}}},
  };
  // The hits above are listed by ascending file size. This checks that the files really have that
  // order, so that a change to one of the texts shows up here and not as a puzzling difference in
  // the hits.
  const std::string order[] = {"broken.doc", "note.rtf", "letter.docx"};
  std::vector<std::pair<std::string, int64_t>> sizes;
  for (const auto &rel : order) {
    struct stat st {};
    ASSERT_EQ(::stat(root.at(rel).c_str(), &st), 0);
    sizes.emplace_back(rel, st.st_size);
  }
  ASSERT_TRUE(std::is_sorted(sizes.begin(), sizes.end(),
                             [](auto &a, auto &b) { return a.second < b.second; }));
  // A cold converter can take longer than a search's time budget: search until every document
  // has been converted once, so that the table's searches read their texts from the cache.
  for (int i = 0; i < 5 && search(e, "warm up")["partial"] == true; ++i) {
  }
  for (const auto &c : cases) {
    json r = search(e, c.query);
    std::vector<std::tuple<std::string, int64_t, std::string>> hits;
    for (const auto &h : r["results"]) hits.emplace_back(h["path"], h["line"], h["text"]);
    EXPECT_EQ(hits, c.hits) << c.name;
    EXPECT_EQ(r["scanned"], 3) << c.name;
    EXPECT_EQ(r["total"], 3) << c.name;
    EXPECT_EQ(r["partial"], false) << c.name;
  }

  struct stat before {};
  ASSERT_EQ(::stat(root.at("note.rtf").c_str(), &before), 0);
  root.write("note.rtf", rtf.substr(0, rtf.size() - 1) + " new words\\par}");
  // A rewrite is another version of the file, even under the old modification time.
  harness::setMtime(root.at("note.rtf"), before.st_mtim.tv_sec, before.st_mtim.tv_nsec);
  json fresh = search(e, "new words");
  ASSERT_EQ(fresh["results"].size(), 1u);
  EXPECT_EQ(fresh["results"][0]["line"], 6);
}

}  // namespace

}  // namespace tavlen
