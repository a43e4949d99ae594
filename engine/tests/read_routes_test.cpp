// Reading documents over the real engine: /api/file whole and as a first piece, /api/chunk
// by offset, the error answers, and files that change under the engine.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/file_io.h"
#include "base/utf8.h"
#include "harness.h"

namespace tavlen {

namespace {

using json = nlohmann::json;

constexpr size_t kMiB = 1048576;
const std::string kBOM = "\xEF\xBB\xBF";
const std::string kZhongGB = "\xD6\xD0";  // 中 in GB18030
const std::string kZhongUTF8 = "\xE4\xB8\xAD";

// Lines of `width` copies of `unit` ending in "\n", `total` bytes or a little more.
std::string lines(const std::string& unit, size_t width, size_t total) {
  // Only whole lines are added, so the result passes `total` by less than one line: lines("c", 99,
  // 3 MiB) gives 31458 lines of 100 bytes, 3145800 in all. `width` counts copies of `unit`, not
  // bytes, and a `total` of 0 gives an empty string.
  std::string line;
  for (size_t i = 0; i < width; ++i) line += unit;
  line += "\n";
  std::string out;
  // Room for one line beyond `total` covers the overshoot, so the loop below does not reallocate.
  out.reserve(total + line.size());
  while (out.size() < total) out += line;
  return out;
}

TEST(ReadFile, WholeDocuments) {
  harness::tempDir root;
  struct {
    std::string name, bytes, kind, text;
  } cases[] = {
      {"a.md", "# Title\n\nbody\n", "md", "# Title\n\nbody\n"},
      {"bom.txt", kBOM + "marked\n", "text", "marked\n"},
      {"gb.txt", kZhongGB + "\xCE\xC4\n", "text", kZhongUTF8 + "\xE6\x96\x87\n"},
      {"bad.csv", "a,\xFF,b\n", "csv", "a,\xEF\xBF\xBD,b\n"},
      {"empty.md", "", "md", ""},
      {"config.yaml", "k: v\n", "code", "k: v\n"},  // not listed, still readable
      {"Makefile", "all:\n", "code", "all:\n"},
      {"page.html", "<p>x</p>", "html", "<p>x</p>"},
      {"doc.pdf", "%PDF-1.4 not read", "pdf", ""},
      {"w.docx", "PK not read", "docx", ""},
  };
  for (const auto& c : cases) root.write("sub/" + c.name, c.bytes);
  harness::engine e(root.path());
  for (const auto& c : cases) {
    json f = harness::getJSON(e, "/api/file?path=sub/" + c.name);
    struct stat st {};
    ASSERT_EQ(::stat(root.at("sub/" + c.name).c_str(), &st), 0);
    EXPECT_EQ(f["path"], "sub/" + c.name);
    EXPECT_EQ(f["name"], c.name);
    EXPECT_EQ(f["kind"], c.kind) << c.name;
    EXPECT_EQ(f["text"], c.text) << c.name;
    EXPECT_EQ(f["size"], c.bytes.size()) << c.name;
    // Compared without tolerance: the time must come through the JSON text as exactly the double
    // that unixSeconds gives for this file.
    EXPECT_EQ(f["mtime"].get<double>(), unixSeconds(st)) << c.name;
    EXPECT_EQ(f["truncated"], false) << c.name;
    EXPECT_EQ(f["next"], 0) << c.name;
  }
  auto r = e.get("/api/file?path=sub/a.md");
  // Checked on the raw body, because nlohmann::json sorts members by name when it parses and so
  // hides the order in which they were sent. The 14 in the next check is the byte length of a.md.
  EXPECT_TRUE(r.body.starts_with(R"({"path":"sub/a.md","name":"a.md","kind":"md","mtime":)"))
      << r.body;
  EXPECT_NE(r.body.find(R"(,"size":14,"text":"# Title\n\nbody\n","truncated":false,"next":0})"),
            std::string::npos)
      << r.body;
  // HEAD must announce the length of the body that GET sends, while sending none itself.
  auto head = e.request("HEAD", "/api/file?path=sub/a.md", "", {});
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("Content-Length"), r.header("Content-Length"));
  EXPECT_TRUE(head.body.empty());
}

// Each path goes to both routes with its own expectation, because they differ: /api/file answers
// for a .pdf or .docx, /api/chunk refuses it. Every refusal has the same status and body, so a
// missing file, a folder, a pipe and a link out of the root cannot be told apart by the answer.
TEST(ReadFile, RefusedPaths) {
  harness::tempDir outside;
  outside.write("o.md", "outside\n");
  outside.write("od/x.md", "x\n");
  harness::tempDir root;
  root.write("a.md", "a\n");
  root.write("README", "no kind\n");
  root.write("doc.pdf", "%PDF");
  root.write("w.docx", "PK");
  root.mkdir("plain");
  root.mkdir("notes.md");  // a directory with a text kind
  root.write("Paper.rtfd/TXT.rtf", "{\\rtf1 x}");
  // The target decides, not the link: out.md and outdir lead out of the root and are refused,
  // in.md leads to a file inside it and is served.
  root.symlink(outside.at("o.md"), "out.md");
  root.symlink(outside.at("od"), "outdir");
  root.symlink(root.at("a.md"), "in.md");
  // Nothing ever writes to this pipe, so an ordinary blocking open for reading would hang the
  // request. The ASSERT matters too: without the pipe the row would only repeat the missing.md
  // case.
  ASSERT_EQ(::mkfifo(root.at("pipe.md").c_str(), 0600), 0);
  harness::engine e(root.path());

  struct {
    std::string path;
    bool fileRefused, chunkRefused;
  } cases[] = {
      {"missing.md", true, true},
      {"README", true, true},
      {"plain", true, true},
      {"notes.md", true, true},
      {"", true, true},
      {"../o.md", true, true},
      {"out.md", true, true},
      {"outdir/x.md", true, true},
      {"pipe.md", true, true},
      {"doc.pdf", false, true},
      {"w.docx", false, true},
      {"Paper.rtfd", false, true},
      {"in.md", false, false},
      {"/a.md", false, false},
      {"plain/../a.md", false, false},
  };
  for (const auto& c : cases) {
    if (c.path != "Paper.rtfd") {  // converting it is the conversion tests' business
      auto f = e.get("/api/file?path=" + c.path);
      EXPECT_EQ(f.status, c.fileRefused ? 404 : 200) << c.path;
      if (c.fileRefused) {
        EXPECT_EQ(f.body, R"({"error":"not found"})") << c.path;
      }
    }
    // No "off" is sent here, and the readable paths must still answer 200.
    auto k = e.get("/api/chunk?path=" + c.path);
    EXPECT_EQ(k.status, c.chunkRefused ? 404 : 200) << c.path;
    if (c.chunkRefused) {
      EXPECT_EQ(k.body, R"({"error":"not found"})") << c.path;
    }
  }
  EXPECT_EQ(harness::getJSON(e, "/api/file?path=in.md")["path"], "a.md")
      << "the resolved path is named";
}

// The 8 MiB boundary, the first piece and reading on with /api/chunk to the end.
TEST(ReadFile, LargeTextsComeInPieces) {
  const size_t limit = 8 * kMiB;
  harness::tempDir root;
  // lines() gives 83887 lines, 8388700 bytes; the cut to 8388608 leaves seven bytes of the last
  // line, and the final one is made a line feed. So exact.md ends a line right at the limit, and
  // over.md, one byte longer, has its first piece end at exactly 8388608.
  std::string exact = lines("x", 99, limit);
  exact.resize(limit);
  exact.back() = '\n';
  root.write("exact.md", exact);
  root.write("over.md", exact + "y");
  // The mark shifts each line end by three: the last one within the limit is at 3 + 131071 * 64 =
  // 8388547. The first text is three bytes shorter than that offset, since the mark is left out.
  std::string marked = kBOM + lines("z", 63, limit + kMiB);
  root.write("marked.md", marked);
  // A "text" document breaks after the first line feed of the last blank line in the piece.
  std::string para = lines("p", 70, limit - 1000) + "\n" + lines("q", 70, 5000);
  // The same bytes under two names, so only the kind can move the break. The .txt piece ends at
  // 8387656, in front of the blank line's own line feed; the .md piece takes 13 more lines after
  // the blank one and ends at 8388580.
  root.write("para.txt", para);
  root.write("para.md", para);
  harness::engine e(root.path());

  // A file of exactly the limit still comes whole; only the byte after it makes a text truncated.
  json f = harness::getJSON(e, "/api/file?path=exact.md");
  EXPECT_EQ(f["truncated"], false);
  EXPECT_EQ(f["next"], 0);
  EXPECT_EQ(f["text"].get<std::string>().size(), limit);

  struct {
    std::string path, bytes;
    size_t firstEnd;  // file offset after the first piece
    size_t skip;      // leading bytes the text leaves out
  } cases[] = {
      {"over.md", exact + "y", limit, 0},
      {"marked.md", marked, marked.rfind('\n', limit - 1) + 1, 3},
      {"para.txt", para, para.rfind("\n\n", limit - 1) + 1, 0},
      {"para.md", para, para.rfind('\n', limit - 1) + 1, 0},
  };
  for (const auto& c : cases) {
    json first = harness::getJSON(e, "/api/file?path=" + c.path);
    EXPECT_EQ(first["truncated"], true) << c.path;
    EXPECT_EQ(first["size"], c.bytes.size()) << c.path;
    ASSERT_EQ(first["next"], c.firstEnd) << c.path;
    std::string text = first["text"];
    // EXPECT_TRUE on the comparison rather than EXPECT_EQ keeps a failure from printing megabytes
    // of text.
    EXPECT_TRUE(text == c.bytes.substr(c.skip, c.firstEnd - c.skip)) << c.path;
    size_t next = first["next"];
    int pieces = 0;
    // Each request starts at the "next" of the answer before it, as a reader would. The count of
    // pieces ends the loop if "next" stops advancing and "eof" never comes.
    for (;;) {
      json k = harness::getJSON(e, "/api/chunk?path=" + c.path + "&off=" + std::to_string(next));
      EXPECT_EQ(k["off"], next);
      const std::string piece = k["text"];
      EXPECT_EQ(k["lines"], std::count(piece.begin(), piece.end(), '\n'));
      text += piece;
      next = k["next"];
      ++pieces;
      if (k["eof"] == true || pieces > 10) break;
    }
    EXPECT_EQ(next, c.bytes.size()) << c.path;
    // The mark is missing once, at the start; a byte skipped or repeated at any seam between
    // pieces would show here.
    EXPECT_TRUE(text == c.bytes.substr(c.skip)) << c.path << ": the pieces join to the file";
  }
}

// Two GB18030 bytes grow to three UTF-8 bytes, so a file of 6 or 9 MiB gives more than 8 MiB
// of text: the first piece ends at a line within the limit, and reading on from its "next"
// gives the rest of the document, nothing lost.
TEST(ReadFile, TextThatGrowsPastTheLimitContinuesWhereTheFirstPieceEnds) {
  harness::tempDir root;
  // A line is 203 bytes in GB18030 and 304 in UTF-8, which makes offsets in the file and in the
  // text convertible by counting lines.
  const size_t width = 101;
  // 6 MiB is under the limit as a file and over it as text (30993 lines, 9421872 bytes); 9 MiB is
  // over it both ways.
  for (size_t mib : {6, 9}) {
    SCOPED_TRACE(std::to_string(mib) + " MiB");
    const std::string name = "gb" + std::to_string(mib) + ".txt";
    const std::string gb = lines(kZhongGB, width, mib * kMiB);
    root.write(name, gb);
    // The line count of the file times the UTF-8 line length: the total is a whole number of
    // lines, so lines() adds nothing beyond it.
    const std::string utf8 =
        lines(kZhongUTF8, width, gb.size() / (2 * width + 1) * (3 * width + 1));
    harness::engine e(root.path());
    json f = harness::getJSON(e, "/api/file?path=" + name);
    EXPECT_EQ(f["truncated"], true);
    const std::string first = f["text"].get<std::string>();
    EXPECT_LE(first.size(), 8 * kMiB);
    // Must hold before back() is called, which is undefined on an empty string.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.back(), '\n') << "the piece ends at a line";
    // Turns the length of the text back into a file offset. At most 27594 lines fit, 8388576 bytes
    // of text, and "next" would then be 27594 * 203 = 5601582.
    EXPECT_EQ(f["next"].get<size_t>(), first.size() / (3 * width + 1) * (2 * width + 1))
        << "next follows the text";
    std::string text = first;
    int64_t next = f["next"];
    for (int pieces = 0; pieces < 20; ++pieces) {
      json k = harness::getJSON(e, "/api/chunk?path=" + name + "&off=" + std::to_string(next));
      text += k["text"].get<std::string>();
      next = k["next"];
      if (k["eof"] == true) break;
    }
    EXPECT_EQ(next, static_cast<int64_t>(gb.size()));
    EXPECT_TRUE(text == utf8) << "the pieces join to the whole document";
  }
}

// An "n" that is zero, negative, above 8388608 or no number falls back to the default of 2 MiB,
// and a piece that stops short of the file's end stops after a line feed, so n=250 gives 200
// bytes. An "off" that is no number counts as 0, but one outside 0 to the file size is refused,
// even when it is too large for 64 bits. The size itself is valid and gives an empty last piece.
TEST(ReadChunk, OffsetsAndCounts) {
  harness::tempDir root;
  const std::string big = lines("c", 99, 3 * kMiB);  // lines of 100 bytes
  root.write("big.md", big);
  const int64_t size = static_cast<int64_t>(big.size());
  // The last line end within 2 MiB: 2097100, since lines are 100 bytes long.
  const size_t defaultEnd = big.rfind('\n', 2 * kMiB - 1) + 1;
  harness::engine e(root.path());

  struct {
    std::string query;
    int status;
    int64_t off, next;  // expected when the status is 200
  } cases[] = {
      {"off=0", 200, 0, static_cast<int64_t>(defaultEnd)},
      {"off=0&n=0", 200, 0, static_cast<int64_t>(defaultEnd)},
      {"off=0&n=-5", 200, 0, static_cast<int64_t>(defaultEnd)},
      {"off=0&n=8388609", 200, 0, static_cast<int64_t>(defaultEnd)},
      {"off=0&n=nine", 200, 0, static_cast<int64_t>(defaultEnd)},
      {"off=0&n=250", 200, 0, 200},
      {"off=100&n=8388608", 200, 100, size},
      {"off=abc&n=150", 200, 0, 100},
      {"off=%2B100&n=150", 200, 100, 200},
      {"off=" + std::to_string(size) + "&n=10", 200, size, size},
      {"off=" + std::to_string(size - 50), 200, size - 50, size},
      {"off=-1", 400, 0, 0},
      {"off=" + std::to_string(size + 1), 400, 0, 0},
      {"off=99999999999999999999999", 400, 0, 0},
      {"off=-99999999999999999999999", 400, 0, 0},
  };
  for (const auto& c : cases) {
    auto r = e.get("/api/chunk?path=big.md&" + c.query);
    // The body is cut in the message because an unexpected 200 could carry megabytes.
    ASSERT_EQ(r.status, c.status) << c.query << ": " << r.body.substr(0, 100);
    if (c.status != 200) {
      EXPECT_EQ(r.body, R"({"error":"offset out of range"})") << c.query;
      continue;
    }
    json k = json::parse(r.body);
    EXPECT_EQ(k["off"], c.off) << c.query;
    EXPECT_EQ(k["next"], c.next) << c.query;
    EXPECT_EQ(k["eof"], c.next >= size) << c.query;
    const std::string text = k["text"];
    EXPECT_TRUE(text == big.substr(c.off, c.next - c.off)) << c.query;
    EXPECT_EQ(k["lines"], std::count(text.begin(), text.end(), '\n')) << c.query;
  }
  EXPECT_TRUE(e.get("/api/chunk?path=big.md&off=0&n=250")
                  .body.starts_with(R"({"off":0,"next":200,"eof":false,"text":")"));
}

TEST(ReadChunk, EncodingIsJudgedFromTheFileStart) {
  harness::tempDir root;
  const std::string gb = lines(kZhongGB, 50, 200000);
  root.write("gb.md", gb);
  // Valid UTF-8 in the first 64 KiB, a stray byte later: it is dropped, not replaced.
  std::string later = lines("u", 99, 100000);
  later[80000] = '\xFF';
  root.write("later.md", later);
  harness::engine e(root.path());

  json k = harness::getJSON(e, "/api/chunk?path=gb.md&off=101000&n=1010");
  EXPECT_EQ(k["next"], 102010);
  EXPECT_TRUE(k["text"] == lines(kZhongUTF8, 50, 10 * 151));
  json l = harness::getJSON(e, "/api/chunk?path=later.md&off=79900&n=200");
  // The stray byte sits at index 100 of the slice. It is gone from the text, yet "next" still
  // counts it, because offsets are positions in the file.
  std::string want = later.substr(79900, 200);
  want.erase(100, 1);
  EXPECT_EQ(l["text"], want);
  EXPECT_EQ(l["next"], 80100);
}

// A file replaced, emptied and removed while it is being read: every answer is whole and one
// of the table's, and the engine keeps serving.
TEST(ReadFile, FileChangingUnderTheReader) {
  harness::tempDir root;
  const std::string body = lines("v", 99, 64 * 1024);
  root.write("v.md", body);
  harness::engine e(root.path());
  std::atomic<bool> stop{false};
  // The loop walks the file through three states: absent after unlink, whole after rename, empty
  // after truncate. The new content is written under another name first, so the rename brings it
  // in complete. The thread uses locals by reference and has to be joined before they go.
  std::thread churn([&] {
    const std::string path = root.at("v.md");
    const std::string tmp = root.at("v.tmp");
    while (!stop) {
      ::unlink(path.c_str());
      root.write("v.tmp", body);
      std::rename(tmp.c_str(), path.c_str());
      ::truncate(path.c_str(), 0);
    }
  });
  int ok = 0;
  for (int i = 0; i < 300; ++i) {
    auto r = e.get(i % 2 ? "/api/file?path=v.md" : "/api/chunk?path=v.md&off=0");
    if (r.status == 200) {
      json j = json::parse(r.body);
      const std::string text = j["text"];
      // An empty text passes as well, which is what a read just after the truncate gives.
      EXPECT_TRUE(body.starts_with(text)) << "a piece of the file, never other bytes";
      ++ok;
    } else if (r.status == 404) {
      EXPECT_EQ(r.body, R"({"error":"not found"})");
    } else {
      EXPECT_EQ(r.status, 500) << r.body;
      EXPECT_EQ(r.body, R"({"error":"read error"})");
    }
  }
  // Has to be set before the join, which would otherwise wait forever.
  stop = true;
  churn.join();
  // Guards against a run in which every request met a refusal and no text was compared.
  EXPECT_GT(ok, 0);
  EXPECT_EQ(e.get("/api/file?path=v.md").status, 200);
}

}  // namespace

}  // namespace tavlen
