// Text decoding over real files in temporary folders: encoding detection, the 64 KiB probe,
// line-aligned pieces, decoding pieces, reading whole files and encoding edits back.

#include "store/text_decoding.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "base/file_io.h"
#include "harness.h"

namespace tavlen {

namespace {

const std::string kFffd = "\xEF\xBF\xBD";
const std::string kMark = "\xEF\xBB\xBF";
// "中文，测试。" in GB18030 and in UTF-8.
const std::string kGbChinese = "\xD6\xD0\xCE\xC4\xA3\xAC\xB2\xE2\xCA\xD4\xA1\xA3";
const std::string kUtf8Chinese =
    "\xE4\xB8\xAD\xE6\x96\x87\xEF\xBC\x8C\xE6\xB5\x8B\xE8\xAF\x95\xE3\x80\x82";

struct decodeTextCase {
  const char* name;
  std::string bytes;
  std::string text;
  textEncoding encoding;
};

TEST(TextDecoding, DecodeText) {
  const decodeTextCase cases[] = {
      {"empty", "", "", textEncoding::utf8},
      {"only the mark", kMark, "", textEncoding::utf8WithMark},
      {"mark then text taken as it is", kMark + "a\xFF", "a\xFF", textEncoding::utf8WithMark},
      {"EF BB is no mark; GB18030 reads it", "\xEF\xBB", "\xE9\x94\x98", textEncoding::gb18030},
      {"ascii", "hello\r\nworld", "hello\r\nworld", textEncoding::utf8},
      {"utf-8 Chinese", kUtf8Chinese, kUtf8Chinese, textEncoding::utf8},
      {"GB18030 Chinese", kGbChinese + "\n", kUtf8Chinese + "\n", textEncoding::gb18030},
      {"GB18030 with 0x80 and a four-byte character", "\x80\x95\x32\x82\x36",
       "\xE2\x82\xAC\xF0\xA0\x80\x80", textEncoding::gb18030},
      {"stray 0xFF in UTF-8", "caf\xC3\xA9 \xFF ok", "caf\xC3\xA9 " + kFffd + " ok",
       textEncoding::utf8},
      {"a run of invalid bytes is one U+FFFD", std::string("a\xFF\xFE\xFD") + "b",
       "a" + kFffd + "b", textEncoding::utf8},
      {"truncated GB18030", kGbChinese.substr(0, 3), kFffd, textEncoding::utf8},
      // 84 31 A4 37 is U+FFFD itself: a replacement character in the output gives up too.
      {"GB18030 of U+FFFD", "\x84\x31\xA4\x37", kFffd + "1" + kFffd + "7", textEncoding::utf8},
  };
  for (const auto& c : cases) {
    decodedText d = decodeText(c.bytes);
    EXPECT_EQ(d.text, c.text) << c.name;
    EXPECT_EQ(d.encoding, c.encoding) << c.name;
    decodedText owned = decodeOwnedText(std::string(c.bytes));
    EXPECT_EQ(owned.text, c.text) << c.name;
    EXPECT_EQ(owned.encoding, c.encoding) << c.name;
  }
}

TEST(TextDecoding, WritingBackKeepsTheBytes) {
  std::string gbFile;
  for (int i = 0; i < 200; ++i) gbFile += kGbChinese + "GB18030 line " + std::to_string(i) + "\r\n";
  const std::string files[] = {gbFile, kMark + kUtf8Chinese, kUtf8Chinese, "", kMark};
  for (const auto& bytes : files) {
    decodedText d = decodeText(bytes);
    EXPECT_EQ(encodeText(d.text, d.encoding), bytes) << bytes.size();
  }
  // A file judged UTF-8 after the GB18030 attempt failed comes back with U+FFFD.
  decodedText bad = decodeText("a\xFF");
  EXPECT_EQ(encodeText(bad.text, bad.encoding), "a" + kFffd);
}

TEST(TextDecoding, EncodeText) {
  struct {
    std::string text;
    textEncoding encoding;
    std::string bytes;
  } cases[] = {
      {kUtf8Chinese, textEncoding::gb18030, kGbChinese},
      {"\xEE\x97\xA5 U+E5E5 falls back to UTF-8", textEncoding::gb18030,
       "\xEE\x97\xA5 U+E5E5 falls back to UTF-8"},
      {"x", textEncoding::utf8WithMark, kMark + "x"},
      {"", textEncoding::utf8WithMark, kMark},
      {kUtf8Chinese, textEncoding::utf8, kUtf8Chinese},
  };
  for (const auto& c : cases) EXPECT_EQ(encodeText(c.text, c.encoding), c.bytes) << c.text;
}

TEST(TextDecoding, ProbeJudgesTheFirst64KiBUpToTheLastLineFeed) {
  harness::tempDir dir;
  const size_t probe = 65536;
  std::string gbLines;  // 13-byte GB18030 lines: 64 KiB ends three bytes into a character
  while (gbLines.size() < probe) gbLines += kGbChinese + "\n";
  std::string gbPairs;  // 32767 whole characters after "\na"
  while (gbPairs.size() < probe - 2) gbPairs += "\xB0\xA1";
  struct {
    const char* name;
    std::string bytes;
    textEncoding encoding;
  } cases[] = {
      {"empty file", "", textEncoding::utf8},
      {"small GB18030 file without a final line feed", kGbChinese, textEncoding::gb18030},
      {"a character cut at 64 KiB is cut away with the last line", gbLines.substr(0, probe),
       textEncoding::gb18030},
      {"a stray byte after the last line feed is not looked at",
       kGbChinese + std::string(probe - 14, 'a') + "\n\xFF" + "tail", textEncoding::gb18030},
      {"64 KiB valid, invalid later", std::string(probe, 'a') + "\n\xFF\xFF", textEncoding::utf8},
      {"no line feed: a character cut at 64 KiB counts",
       "a" + std::string(probe - 1, '\xB0') + "\xA1", textEncoding::utf8},
      {"the only line feed first: used whole", "\na" + gbPairs + "\xFF", textEncoding::gb18030},
  };
  for (const auto& c : cases) {
    std::string path = dir.write("f.txt", c.bytes);
    uniqueFd f(::open(path.c_str(), O_RDONLY));
    ASSERT_GE(f.get(), 0);
    ASSERT_EQ(::lseek(f.get(), 7, SEEK_SET), 7);
    EXPECT_EQ(probeEncoding(f.get()), c.encoding) << c.name;
    EXPECT_EQ(::lseek(f.get(), 0, SEEK_CUR), 7) << c.name;
  }
}

struct chunkCase {
  const char* name;
  std::string file;
  int64_t off, n;
  bool paragraphs;
  std::string bytes;
  int64_t covered;
};

TEST(TextDecoding, ReadChunk) {
  std::string big = kMark;  // 100 000 bytes with a mark, lines of 100 bytes
  while (big.size() < 100000) big += std::string(99, 'x') + "\n";
  big.resize(100000);
  const size_t lastLF = big.rfind('\n', 65535);
  const chunkCase cases[] = {
      {"mark stripped, cut at the last line feed", big, 0, 65536, false,
       big.substr(3, lastLF + 1 - 3), static_cast<int64_t>(lastLF + 1)},
      {"paragraphs: after the first LF of the last LF LF", "a\n\nb\n\nc\nd\ne", 0, 10, true,
       "a\n\nb\n", 5},
      {"paragraphs: LF CR LF when there is no LF LF", "a\r\n\r\nb\r\nc\r\nd", 0, 11, true, "a\r\n",
       3},
      {"paragraphs: the last LF when no blank line", "a\nb\nc\nd", 0, 6, true, "a\nb\nc\n", 6},
      {"lines: the last LF even with blank lines", "a\n\nb\nc\nd", 0, 7, false, "a\n\nb\nc\n", 7},
      {"no line feed: not shortened", "abcdefgh", 0, 3, false, "abc", 3},
      {"reaching the end: never shortened", "a\nb\nc", 0, 5, true, "a\nb\nc", 5},
      {"asking past the end", "a\nb\nc", 2, 100, false, "b\nc", 3},
      {"offset past the end", "abc", 10, 5, false, "", 0},
      {"the mark alone", kMark, 0, 10, false, "", 3},
      {"the mark is kept away from offset 0", "ab" + kMark + "c\n", 2, 10, false, kMark + "c\n", 5},
      {"mark at offset 0 in a chunk without LF", kMark + "abcdef", 0, 5, false, "ab", 5},
      {"nothing asked", "abc\n", 0, 0, false, "", 0},
  };
  harness::tempDir dir;
  for (const auto& c : cases) {
    std::string path = dir.write("f.txt", c.file);
    uniqueFd f(::open(path.c_str(), O_RDONLY));
    ASSERT_GE(f.get(), 0);
    chunk got = readChunk(f.get(), static_cast<int64_t>(c.file.size()), c.off, c.n, c.paragraphs);
    EXPECT_EQ(got.bytes, c.bytes) << c.name;
    EXPECT_EQ(got.covered, c.covered) << c.name;
  }
}

TEST(TextDecoding, PiecesOfAFileJoinUp) {
  // Reading piece after piece from `covered` gives every byte once, the mark left out.
  harness::tempDir dir;
  std::string file = kMark;
  for (int i = 0; i < 3000; ++i)
    file += (i % 7 == 0 ? "\n" : "") + kGbChinese + std::to_string(i) + "\n";
  std::string path = dir.write("f.txt", file);
  uniqueFd f(::open(path.c_str(), O_RDONLY));
  for (bool paragraphs : {false, true}) {
    std::string joined;
    int64_t off = 0;
    while (off < static_cast<int64_t>(file.size())) {
      chunk c = readChunk(f.get(), static_cast<int64_t>(file.size()), off, 4096, paragraphs);
      ASSERT_GT(c.covered, 0);
      joined += c.bytes;
      off += c.covered;
    }
    EXPECT_TRUE(joined == file.substr(3)) << paragraphs;
  }
}

TEST(TextDecoding, DecodeAs) {
  struct {
    const char* name;
    std::string bytes;
    textEncoding encoding;
    std::string text;
  } cases[] = {
      {"GB18030", kGbChinese + "\n", textEncoding::gb18030, kUtf8Chinese + "\n"},
      {"GB18030 character pieces at both edges dropped", "\xC4\n" + kGbChinese + "\n\xD6",
       textEncoding::gb18030, "\n" + kUtf8Chinese + "\n"},
      {"GB18030 keeps an encoded U+FFFD", "a\x84\x31\xA4\x37", textEncoding::gb18030, "a" + kFffd},
      {"GB18030 stray byte costs only itself", kGbChinese + "\xFF" + kGbChinese,
       textEncoding::gb18030, kUtf8Chinese + kUtf8Chinese},
      {"UTF-8 invalid bytes removed", std::string("a\xFF\xFE") + "b\xC3", textEncoding::utf8, "ab"},
      {"UTF-8 character cut at the start", "\xB8\xAD\xE6\x96\x87", textEncoding::utf8,
       "\xE6\x96\x87"},
      {"UTF-8 with a mark is UTF-8", "x\xFFy", textEncoding::utf8WithMark, "xy"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decodeAs(c.bytes, c.encoding), c.text) << c.name;
    EXPECT_EQ(decodeOwnedAs(std::string(c.bytes), c.encoding), c.text) << c.name;
  }
}

TEST(TextDecoding, ReadText) {
  harness::tempDir dir;
  result<std::string> gb = readText(dir.write("gb.txt", kGbChinese));
  ASSERT_TRUE(gb.ok());
  EXPECT_EQ(gb.value(), kUtf8Chinese);
  result<std::string> marked = readText(dir.write("m.txt", kMark + "x"));
  ASSERT_TRUE(marked.ok());
  EXPECT_EQ(marked.value(), "x");
  result<std::string> missing = readText(dir.at("missing.txt"));
  EXPECT_FALSE(missing.ok());
  EXPECT_NE(missing.message().find("missing.txt"), std::string::npos);
  EXPECT_FALSE(readText(dir.mkdir("folder")).ok());
}

}  // namespace

}  // namespace tavlen
