// File cards: the text rules (front matter, titles, prose lines, excerpts) and
// /api/cards over a real engine, converted documents through the real converter.
#include "store/cards.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <map>
#include <nlohmann/json.hpp>

#include "harness.h"
#include "opened_file.h"
#include "store/cards_text.h"
#include "store/html_text.h"

namespace tavlen {

namespace {

using json = nlohmann::json;

// Builds multi-byte text for the cases below: the string constructor that takes a count repeats
// only a single byte, while a Han character needs three. A count of zero gives an empty string.
std::string repeat(const std::string &s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The rows fix when a block counts as front matter and which of its lines yield keys. In the first
// row "- item" and the indented "nested: x" give no key, and "Title" and "title" become one key
// once lower-cased, so "B" replaces the earlier value.
TEST(CardsText, FrontMatter) {
  struct {
    const char *name;
    std::string text;
    std::map<std::string, std::string> keys;
    std::string body;
  } cases[] = {
      {"keys lower-cased, values trimmed, later wins",
       "---\nTitle: \"A\"  \nauthor:me\n- item\n  nested: x\ntitle: "
       "B\n---\nbody\n",
       {{"title", "B"}, {"author", "me"}},
       "body\n"},
      {"crlf and dots closing", "---  \r\nk-1: v\r\n...\r\nrest", {{"k-1", "v"}}, "rest"},
      {"closing line at the very end", "---\na: 1\n---", {{"a", "1"}}, ""},
      {"never closed", "---\na: 1\nb: 2\n", {}, "---\na: 1\nb: 2\n"},
      {"not at the start", "\n---\na: 1\n---\n", {}, "\n---\na: 1\n---\n"},
      {"closing needs its own line", "---\na: 1\n---x\n---\nz", {{"a", "1"}}, "z"},
      {"empty block needs an inner line", "---\n---\nz", {}, "---\n---\nz"},
  };
  // Keys and body are both compared, because a block that is turned down must give no keys and
  // also leave the text whole, its opening "---" included.
  for (const auto &c : cases) {
    auto got = frontMatter(c.text);
    EXPECT_EQ(got.keys, c.keys) << c.name;
    EXPECT_EQ(got.body, c.body) << c.name;
  }
}

// An empty title and no title are different answers. A heading that holds only a link gives "",
// which stands as the title, while a level-three heading gives nullopt, which lets the card fall
// back to the file name; linkonly.md and deep.md below show both ends of this.
TEST(CardsText, MarkdownTitle) {
  struct {
    const char *name;
    std::string text;
    std::optional<std::string> title;
  } cases[] = {
      {"quoted front-matter title", "---\ntitle: \"'Hello'\"\n---\n# Other\n", "Hello"},
      {"quotes only fall back to the heading", "---\ntitle: \"\"\n---\n## Sub *x*\n", "Sub x"},
      {"heading with a link loses the link text", "text\n# Intro [see](http://x)\n", "Intro"},
      {"link-only heading is empty", "# [only](u)\n", ""},
      {"image removed", "# ![pic](a.png) Pics\n", "Pics"},
      {"level three is no title", "### deep\n", std::nullopt},
      {"no space after the marks", "#tag\n", std::nullopt},
  };
  for (const auto &c : cases) {
    // The text is split first so that a title key can win over a heading: the first row has both
    // and expects "Hello", with the double and the single quotes stripped.
    auto split = frontMatter(c.text);
    EXPECT_EQ(markdownTitle(split, split.body), c.title) << c.name;
  }
}

// The limit counts code points and not bytes. In the last row 100 letters leave room for 20 of the
// 30 Han characters, so the excerpt is 160 bytes long but 120 code points.
TEST(CardsText, ExcerptRules) {
  struct {
    const char *name;
    std::vector<std::string> pieces;
    std::string excerpt;
  } cases[] = {
      {"links keep their text, images go",
       {"see [the site](u) ![x](p.png) now"},
       "see the site now"},
      {"markup characters go", {"**bold** _it_ `code` ~~s~~"}, "bold it code s"},
      {"white space collapses", {" a \t\n b ", "c"}, "a b c"},
      {"cut at 120 code points", {std::string(130, 'x')}, std::string(120, 'x')},
      {"cut counts code points",
       {std::string(100, 'a') + repeat("\xE4\xB8\xAD", 30)},
       std::string(100, 'a') + repeat("\xE4\xB8\xAD", 20)},
  };
  for (const auto &c : cases) EXPECT_EQ(excerptOf(c.pieces), c.excerpt) << c.name;

  // Heading, blank line, table row, rule and image line give nothing. The marks at the start of
  // the quoted line go, its first star among them, so the closing star is left over. The lone "-"
  // gives an empty entry that still takes one of the four places, which is why "d" is missing.
  EXPECT_EQ(proseLines("# h\n\n| t |\n---\n![i](p)\n> - *quoted* item\n-\nb\nc\nd\n"),
            (std::vector<std::string>{"quoted* item", "", "b", "c"}));
  // The limit counts pieces before empty ones are dropped: " a ", "", " b" and the unsplit rest
  // make four, and trimming and dropping leave three.
  EXPECT_EQ(splitPieces(" a \n\n b\nc\nd\ne", 4), (std::vector<std::string>{"a", "b", "c\nd\ne"}));
  // A fenced block shrinks to one space between its line feeds, so the text around it does not run
  // together. Backticks in the middle of a line open no block.
  EXPECT_EQ(withoutCodeBlocks("a\n```\ncode\n```\nb```c"), "a\n \nb```c");
  // Title and script lose their contents as well as their tags, and tag names match in any case.
  // The spaces left behind do no harm, since excerptOf collapses white space.
  EXPECT_EQ(htmlHeadText("<HEAD><Title>T</title></head><script>x()</script><p>Hi</p>"), "    Hi ");
}

// The tag rule that search and cards share: a tag is "<", at least one character, ">".
TEST(CardsText, BlankTags) {
  struct {
    std::string html, text;
  } cases[] = {
      {"a<b>c</b>d", "a c d"}, {"a<b<c>d", "a d"},
      {"<>x>", "<>x>"},        {"<><a>", "<> "},
      {"<a\nb>line", " line"}, {"open < never closed", "open < never closed"},
      {"1 < 2 > 0", "1   0"},  {"", ""},
  };
  // Each tag turns into one space and not into nothing. mayMatchDecoded relies on this: if "a<b>c"
  // became "ac", a query could match the blanked text without occurring in the file's bytes.
  for (const auto &c : cases) EXPECT_EQ(blankTags(c.html), c.text) << c.html;
}

TEST(CardsText, ReadHeadCutsAtTheLastLineFeed) {
  harness::tempDir dir;
  // This makes 40200 bytes, more than the 32768 asked for below. As 32768 is 3 * 10922 + 2, a read
  // of the bare string stops two bytes into a character.
  const std::string han = repeat("\xE4\xB8\xAD", 13400);  // 中: byte 32768 falls inside one
  struct {
    const char *name;
    std::string bytes;
    size_t n;
    std::string want;
  } cases[] = {
      {"short file whole", "a\nb", 100, "a\nb"},
      {"cut after the last line feed", "ab\ncd\nef", 7, "ab\ncd\n"},
      {"line feed at index 0 is no cut", "\nabcdef", 4, "\nabc"},
      {"mark dropped", "\xEF\xBB\xBFhi", 10, "hi"},
      {"cut inside a character, with a line feed", "x\n" + han, 32768, "x\n"},
  };
  // The object returned by openedAt lives until the end of the full expression, so its descriptor
  // can still be used while readHead runs. Keeping only the number from get() for a later
  // statement would lose that.
  for (const auto &c : cases) {
    std::string path = dir.write("h.txt", c.bytes);
    EXPECT_EQ(readHead(harness::openedAt(path).fd.get(), c.n), c.want) << c.name;
  }
  std::string path = dir.write("h.txt", han);
  std::string head =
      readHead(harness::openedAt(path).fd.get(), 32768);  // no line feed at all: still valid text
  EXPECT_FALSE(head.empty());
  // A file that cannot be opened gives an empty head and not a failure.
  EXPECT_EQ(readHead(harness::openedAt(dir.at("missing")).fd.get(), 10), "");
}

TEST(Cards, EveryKindAndOrder) {
  harness::tempDir root;
  // fence.md and fence.txt hold the same bytes: Markdown drops the fenced code, while plain text
  // keeps "inside" and loses only the backticks. A title taken from the file name loses just the
  // last extension, as notes.v2.md shows.
  struct {
    std::string rel, content, title, excerpt;
  } cases[] = {
      {"fm.md", "---\ntitle: \"My Title\"\ntags: x\n---\nFirst line.\n", "My Title", "First line."},
      {"intro.md", "# Intro [link](http://a)\nText **bold**\n", "Intro", "Text bold"},
      {"deep.md", "### Deep\nbody\n", "deep", "body"},
      {"linkonly.md", "## [x](y)\nz\n", "", "z"},
      {"fence.md", "a\n```\ninside\n```\nb\n", "fence", "a b"},
      {"fence.txt", "a\n```\ninside\n```\nb\n", "fence", "a inside"},
      {"list.md", "- item **bold** word\n", "list", "item bold word"},
      {"long.txt", std::string(300, 'w') + "\n", "long", std::string(120, 'w')},
      {"page.html",
       "<html><head><title>T</title><style>p{}</style></head>"
       "<body><script>var x;</script><p>Hello &amp; bye</p></body></html>",
       "page", "Hello &amp; bye"},
      {"table.csv", "a,b\n1,2\n\n3,4\n5,6\n", "table", "a,b 1,2 3,4 5,6"},
      {"paper.pdf", "%PDF-1.4\n", "paper", ""},
      {"notes.v2.md", "plain\n", "notes.v2", "plain"},
  };
  time_t t = 1700000000;
  // Each file is one second older than the one before, so the rows are already in the newest-first
  // order that the cards should have. The first row gets 1700000000 itself.
  for (const auto &c : cases) harness::setMtime(root.write(c.rel, c.content), t--);
  // Same time as fm.md: keeps its place after it in listing order ("a..." walks
  // first).
  harness::setMtime(root.write("sub/same.md", "same\n"), 1700000000);
  harness::engine e(root.path());

  json got = harness::getJSON(e, "/api/cards")["cards"];
  // The extra card is sub/same.md, which has no row in the table.
  ASSERT_EQ(got.size(), std::size(cases) + 1);
  std::map<std::string, json> byPath;
  for (const auto &c : got) byPath[c["path"]] = c;
  for (const auto &c : cases) {
    const json &card = byPath[c.rel];
    EXPECT_EQ(card["title"], c.title) << c.rel;
    EXPECT_EQ(card["excerpt"], c.excerpt) << c.rel;
    EXPECT_EQ(card["size"], c.content.size()) << c.rel;
  }
  EXPECT_EQ(byPath["table.csv"]["kind"], "csv");
  // paper.pdf is row 10 counted from 0, so its time is 1700000000 - 10.
  EXPECT_EQ(byPath["paper.pdf"]["mtime"], 1699999990.0);
  // Newest first; equal times keep the listing order.
  std::vector<std::string> order;
  for (const auto &c : got) order.push_back(c["path"]);
  auto at = [&](const std::string &p) {
    // A path without a card gets order.size(), and so ranks after every real one.
    return std::find(order.begin(), order.end(), p) - order.begin();
  };
  EXPECT_EQ(std::min(at("fm.md"), at("sub/same.md")), 0);
  EXPECT_LT(at("intro.md"), at("deep.md"));
  EXPECT_EQ(order.back(), "notes.v2.md");

  // The raw text is checked because parsed JSON hides the order of the members and whether a whole
  // number of seconds is written without a decimal point.
  const std::string body = e.get("/api/cards").body;
  EXPECT_NE(
      body.find(
          R"({"path":"paper.pdf","kind":"pdf","title":"paper","excerpt":"","mtime":1699999990,"size":9})"),
      std::string::npos);
}

TEST(Cards, CacheFollowsTheFileAndDeletedFilesDropOut) {
  harness::tempDir root;
  root.write("d/a.md", "old text\n");
  root.write("d/gone.md", "bye\n");
  harness::engine e(root.path());
  ASSERT_EQ(harness::getJSON(e, "/api/cards")["cards"].size(), 2u);

  root.write("d/a.md", "new text\n");
  // Old and new text are both nine bytes long, so the size cannot show the change; the new
  // modification time does.
  harness::setMtime(root.at("d/a.md"), 1800000000, 5);
  ::unlink(root.at("d/gone.md").c_str());
  json got = harness::getJSON(e, "/api/cards")["cards"];  // the listing may still name gone.md
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["excerpt"], "new text");
  // Doubles near 1.8e9 are about 2.4e-7 apart, so the five nanoseconds round away on both sides of
  // this comparison.
  EXPECT_EQ(got[0]["mtime"], 1800000000.000000005);

  harness::tempDir empty;
  harness::engine none(empty.path());
  EXPECT_EQ(none.get("/api/cards").body, R"({"cards":[]})");
}

// An RTF document in the Chinese code page whose paragraphs are `body` (RTF source).
std::string gbRTF(const std::string &body) {
  // The body goes in unescaped, so callers write control words and hex bytes themselves. The space
  // after the last \f0 ends that control word; without it a body starting with a digit would
  // change the font number.
  return "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}\\f0 " +
         body + "}";
}

// Cards of a .docx (paragraph text) and of an office document (the converter's plain text in
// at most eight parts), and a second /api/cards answered from the card cache: a file rewritten
// under its old modification time keeps its old card.
TEST(Cards, ConvertedDocumentsThroughTheRealConverter) {
  harness::tempDir root;
  // The two runs of the first paragraph join with nothing between them, so the preserved space
  // after "Dear" is what separates the words. The blank paragraph and the run outside any
  // paragraph add nothing to the excerpt.
  harness::writeDocx(
      root.at("Letter.v1.docx"),
      "<w:p><w:r><w:t xml:space=\"preserve\">Dear </w:t></w:r>"
      "<w:r><w:t>**friend**</w:t></w:r></w:p>"
      "<w:p><w:r><w:t xml:space=\"preserve\">   </w:t></w:r></w:p>"
      "<w:p><w:r><w:t xml:space=\"preserve\">  see [the page](http://x)\t now</w:t></w:r>"
      "</w:p>"
      "<w:p><w:r><w:t>![pic](p.png)third ~zebra~</w:t></w:r></w:p>"
      "<w:r><w:t>after the last paragraph</w:t></w:r>");
  // 你 seventy times, in the code page's bytes.
  const std::string ni70 = repeat("\\'c4\\'e3", 70);
  // The expected excerpt ends inside "zebra": "Note one is here " is 17 code points, the Han
  // characters 70, and " four" up to the "z" 33, which makes 120.
  root.write("note.rtf", gbRTF("Note *one*\\tab is [here](u)\\par\\par " + ni70 +
                               "\\par four\\par five\\par six\\par seven\\par eight\\line nine"
                               " zebra\\par ten\\par"));
  root.write("short.rtf", gbRTF("{\\b Bold} `code`\\par"));
  // Content that yields no text costs only the excerpt; the file keeps its card, titled from its
  // name.
  root.write("broken.doc", "not a word-processor document\n");
  struct {
    std::string rel, kind, title, excerpt;
    time_t sec;
  } cases[] = {
      {"Letter.v1.docx", "docx", "Letter.v1", "Dear friend see the page now third zebra",
       1700000004},
      {"note.rtf", "office", "note",
       "Note one is here " + repeat("\xE4\xBD\xA0", 70) + " four five six seven eight nine z",
       1700000003},
      {"short.rtf", "office", "short", "Bold code", 1700000002},
      {"broken.doc", "office", "broken", "", 1700000001},
  };
  std::map<std::string, int64_t> sizes;
  for (const auto &c : cases) {
    harness::setMtime(root.at(c.rel), c.sec, 250000000);
    // The sizes are read back from disk, as the .docx is packed by the harness and its length is
    // not known here.
    struct stat st {};
    ASSERT_EQ(::stat(root.at(c.rel).c_str(), &st), 0);
    sizes[c.rel] = st.st_size;
  }
  harness::engine e(root.path());

  json got = harness::getJSON(e, "/api/cards")["cards"];
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {  // newest first
    const auto &c = cases[i];
    const json &card = got[i];
    EXPECT_EQ(card["path"], c.rel);
    EXPECT_EQ(card["kind"], c.kind) << c.rel;
    EXPECT_EQ(card["title"], c.title) << c.rel;
    EXPECT_EQ(card["excerpt"], c.excerpt) << c.rel;
    EXPECT_EQ(card["size"], sizes[c.rel]) << c.rel;
    EXPECT_NEAR(card["mtime"].get<double>(), c.sec + 0.25, 1e-6) << c.rel;
  }

  // Rewritten under the same modification time: each is another version of its file, whose
  // card is made again; the others keep theirs.
  root.write("note.rtf", gbRTF("changed\\par"));
  // Seconds and nanoseconds are both put back, so the modification time alone cannot show that the
  // file was rewritten.
  harness::setMtime(root.at("note.rtf"), 1700000003, 250000000);
  harness::writeDocx(root.at("Letter.v1.docx"), "<w:p><w:r><w:t>changed</w:t></w:r></w:p>");
  harness::setMtime(root.at("Letter.v1.docx"), 1700000004, 250000000);
  json fresh = harness::getJSON(e, "/api/cards")["cards"];
  ASSERT_EQ(fresh.size(), std::size(cases));
  // With their times unchanged, the two rewritten files are still the newest and keep places 0 and
  // 1.
  for (size_t i : {0, 1}) {
    EXPECT_EQ(fresh[i]["path"], got[i]["path"]);
    EXPECT_EQ(fresh[i]["excerpt"], "changed") << fresh[i];
  }
  // Whole cards are compared here, so a change in any member of an untouched file's card would
  // show.
  EXPECT_EQ(fresh[2], got[2]);
  EXPECT_EQ(fresh[3], got[3]);
}

}  // namespace

}  // namespace tavlen
