// Sniffing of files whose extension names no type: each pattern group of the rules, leading
// whitespace and tag ends, the scriptable switch, the media signatures that need parsing,
// and the text-or-binary decision over the first 1445 bytes only.
#include "base/mime_sniff.h"

#include <gtest/gtest.h>

#include <string>

namespace tavlen {

namespace {

using namespace std::string_literals;

// Two MPEG-1 layer III frames (128 kbit/s, 44.1 kHz): 417 bytes each.
std::string mp3Frames() {
  // The s suffix keeps the NUL that ends the four-byte header; a plain literal would stop after
  // three bytes. 4 + 413 gives 417, which is 144 * 128000 / 44100 cut to whole bytes.
  std::string frame = "\xFF\xFB\x90\x00"s + std::string(413, '\x55');
  // Without an ID3 tag a second header has to stand exactly where the first frame ends. The table
  // also cuts this string at 420 bytes: that leaves three of the second header's four bytes, and
  // MP3 is no longer recognized.
  return frame + frame;
}

// Builds an ftyp box: a four-byte big-endian size, the box type, the major brand, four zero bytes
// for the minor version, then the compatible brand. Brands are four characters long, so "qt" is
// padded with two blanks.
std::string mp4Header(const std::string& major, const std::string& compatible) {
  std::string box = "ftyp" + major + "\0\0\0\0"s + compatible;
  // The size counts its own four bytes: 16 for type, brands and version, plus 4, is 20. Just the
  // low byte is written below, so the box has to stay under 256 bytes.
  const size_t size = box.size() + 4;
  return std::string{'\0', '\0', '\0', static_cast<char>(size)} + box;
}

TEST(MimeSniff, PatternsInOrder) {
  struct {
    const char* name;
    // A std::string, since many signatures contain NUL bytes. A row with a NUL in the middle needs
    // the s suffix, or its bytes would end there.
    std::string bytes;
    // False switches off the HTML and PDF patterns, and such content then falls through to text or
    // binary by its bytes. PostScript and byte order marks are recognized all the same.
    bool scriptable;
    const char* type;
  } cases[] = {
      {"doctype in mixed case after whitespace", " \t\r\n<!DocType html>", true, "text/html"},
      {"html tag ended by a blank", "<html lang=zh>", true, "text/html"},
      {"head tag", "<HEAD>", true, "text/html"},
      {"tag name running on is no tag", "<htmlx>", true, "text/plain"},
      {"tag cut at the end of the file", "<html", true, "text/plain"},
      {"single letter tags", "<b>x</b>", true, "text/html"},
      {"paragraph", "<p>text", true, "text/html"},
      {"comment", "<!-- note -->", true, "text/html"},
      {"xml declaration", "<?xml version=\"1.0\"?>", true, "text/xml"},
      {"pdf", "%PDF-1.7\n", true, "application/pdf"},
      {"pdf after whitespace is not pdf", " %PDF-1.7", true, "text/plain"},
      {"html without the scriptable switch", "<html>", false, "text/plain"},
      {"pdf without the scriptable switch", "%PDF-1.7\n\x01", false, "application/octet-stream"},
      {"postscript", "%!PS-Adobe-3.0", false, "application/postscript"},
      {"utf-16be mark", "\xFE\xFF\0h"s, false, "text/plain"},
      {"utf-16le mark", "\xFF\xFEh\0"s, false, "text/plain"},
      {"utf-8 mark", "\xEF\xBB\xBFx", false, "text/plain"},
      {"icon", "\0\0\1\0\1\0"s, true, "image/x-icon"},
      {"cursor", "\0\0\2\0\1\0"s, true, "image/x-icon"},
      {"bmp", "BM\x36\x00", true, "image/bmp"},
      {"gif87a", "GIF87a\x01", true, "image/gif"},
      {"gif89a", "GIF89a\x01", true, "image/gif"},
      {"webp", "RIFF\x10\0\0\0WEBPVP8 "s, true, "image/webp"},
      {"png", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, true, "image/png"},
      {"jpeg", "\xFF\xD8\xFF\xE0\0\x10JFIF"s, true, "image/jpeg"},
      {"aiff",
       "FORM\0\0\0\x10"
       "AIFFCOMM"s,
       true, "audio/aiff"},
      {"mp3 with id3", "ID3\x04\0\0\0\0\0\0"s, true, "audio/mpeg"},
      {"ogg", "OggS\0\x02"s, true, "application/ogg"},
      {"ogg without the nul", "OggS\x01", true, "application/octet-stream"},
      {"midi", "MThd\0\0\0\x06\0\x01"s, true, "audio/midi"},
      {"avi",
       "RIFF\x10\0\0\0"
       "AVI LIST"s,
       true, "video/avi"},
      {"wave", "RIFF\x10\0\0\0WAVEfmt "s, true, "audio/wave"},
      {"mp4 by its major brand", mp4Header("mp42", "isom"), true, "video/mp4"},
      {"mp4 by a compatible brand", mp4Header("isom", "mp41"), true, "video/mp4"},
      {"other ftyp brand", mp4Header("qt  ", "qt  "), true, "application/octet-stream"},
      {"webm", "\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm\x42\x87"s, true, "video/webm"},
      {"matroska", "\x1A\x45\xDF\xA3\x9F\x42\x82\x88matroska"s, true, "application/octet-stream"},
      {"mp3 without id3", mp3Frames(), true, "audio/mpeg"},
      {"one mp3 frame header alone", mp3Frames().substr(0, 420), true, "application/octet-stream"},
      {"gzip", "\x1F\x8B\x08\0"s, true, "application/x-gzip"},
      {"zip", "PK\x03\x04\x14\0"s, true, "application/zip"},
      {"rar", "Rar!\x1A\x07\0\xCF"s, true, "application/x-rar-compressed"},
      {"plain text", "# notes\nline two\n", true, "text/plain"},
      {"utf-8 chinese", "中文文本\n", true, "text/plain"},
      {"escape and form feed are text", "a\x1B[0m\f", true, "text/plain"},
      {"binary data byte", "abc\x01", true, "application/octet-stream"},
      {"empty", "", true, "text/plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(sniffUnknownType(c.bytes, c.scriptable), c.type) << c.name;
}

TEST(MimeSniff, OnlyTheResourceHeaderCounts) {
  // Fills the header exactly. The NUL is first put on the byte right after it, then on its last
  // byte, so a limit that is off by one in either direction fails one of the two checks.
  std::string text(kSniffHeaderBytes, 'a');
  EXPECT_EQ(sniffUnknownType(text + '\0', true), "text/plain");
  text[kSniffHeaderBytes - 1] = '\0';
  EXPECT_EQ(sniffUnknownType(text, true), "application/octet-stream");
  // The tag starts right behind the header, so sniffing sees nothing but blanks: skipping leading
  // whitespace must not carry it past the limit.
  const std::string blanks(kSniffHeaderBytes, ' ');
  EXPECT_EQ(sniffUnknownType(blanks + "<html>", true), "text/plain");
}

}  // namespace

}  // namespace tavlen
