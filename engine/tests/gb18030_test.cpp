// The GB18030 decoder and encoder against the index files themselves (read here
// independently of the generated tables) and against hand-made sequences of the edge cases.

#include "base/gb18030.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "harness.h"

namespace tavlen {

namespace {

// Returns the entries in file order, which the tests depend on: the first pointer of a repeated
// code point and the end of a range are both found by it. A file that cannot be opened records a
// failure and gives an empty list, at which the callers' size checks stop.
std::vector<std::pair<uint32_t, char32_t>> loadIndex(const std::string& name) {
  std::ifstream in(harness::sourceDir() + "/engine/base/data/" + name);
  EXPECT_TRUE(in) << name;
  std::vector<std::pair<uint32_t, char32_t>> entries;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    uint32_t pointer = 0;
    std::string code;
    fields >> pointer >> code;
    // Base 16 accepts the code with or without a leading 0x. Columns after the first two are
    // ignored.
    entries.emplace_back(pointer, static_cast<char32_t>(std::stoul(code, nullptr, 16)));
  }
  return entries;
}

std::string utf8(char32_t cp) {
  std::string s;
  appendUTF8(s, cp);
  return s;
}

// Each lead byte covers 190 trail bytes, 0x40 to 0x7E and 0x80 to 0xFE. The jump from 0x40 to 0x41
// in the offset skips 0x7F: trailing 62 gives 0x7E and 63 gives 0x80. Pointer 64 therefore becomes
// 81 81.
std::string twoBytes(uint32_t pointer) {
  uint32_t trailing = pointer % 190;
  return {static_cast<char>(pointer / 190 + 0x81),
          static_cast<char>(trailing + (trailing < 0x3F ? 0x40 : 0x41))};
}

// The pointer is a number with digits of base 126, 10, 126 and 10, so the places are worth 12600,
// 1260, 10 and 1. For 7457 the digits are 0, 5, 115 and 7, which gives 81 35 F4 37.
std::string fourBytes(uint32_t pointer) {
  return {static_cast<char>(pointer / 12600 + 0x81), static_cast<char>(pointer / 1260 % 10 + 0x30),
          static_cast<char>(pointer / 10 % 126 + 0x81), static_cast<char>(pointer % 10 + 0x30)};
}

TEST(Gb18030, EveryTwoBytePointerRoundTrips) {
  auto index = loadIndex("index-gb18030.txt");
  // 126 lead bytes times 190 trail bytes make 23940.
  ASSERT_EQ(index.size(), 23940u);
  std::map<char32_t, uint32_t> firstPointer;
  // try_emplace leaves an existing entry alone, so the map keeps the lowest place in file order.
  // U+3000 is listed for A1 A1 and again for A3 A0, and the encoder must give A1 A1.
  for (auto [pointer, cp] : index) firstPointer.try_emplace(cp, pointer);
  std::vector<bool> mapped(126 * 190, false);
  for (auto [pointer, cp] : index) {
    mapped[pointer] = true;
    gbDecoded d = gb18030Decode(twoBytes(pointer));
    ASSERT_FALSE(d.hadError) << pointer;
    ASSERT_EQ(d.text, utf8(cp)) << pointer;
    // The encoder refuses this code point, as EncoderCases checks; decoding its pointer has been
    // checked just above.
    if (cp == 0xE5E5) continue;
    gbEncoded e = gb18030Encode(utf8(cp));
    ASSERT_FALSE(e.hadError) << pointer;
    // A code point listed twice (U+3000) encodes to its first pointer.
    ASSERT_EQ(e.bytes, twoBytes(firstPointer[cp])) << pointer;
  }
  // Pointers the index leaves out decode to U+FFFD (and an ASCII trail byte after it).
  for (uint32_t pointer = 0; pointer < mapped.size(); ++pointer) {
    if (mapped[pointer]) continue;
    std::string bytes = twoBytes(pointer);
    gbDecoded d = gb18030Decode(bytes);
    EXPECT_TRUE(d.hadError) << pointer;
    std::string want = "\xEF\xBF\xBD";
    if (static_cast<unsigned char>(bytes[1]) < 0x80) want += bytes[1];
    EXPECT_EQ(d.text, want) << pointer;
  }
}

// Within a range, pointer and code point rise in step, so checking the first and last pointer of
// each one covers its offset and its length.
TEST(Gb18030, RangeStartsAndEndsRoundTrip) {
  auto ranges = loadIndex("index-gb18030-ranges.txt");
  ASSERT_EQ(ranges.size(), 207u);
  for (size_t i = 0; i < ranges.size(); ++i) {
    auto [pointer, cp] = ranges[i];
    std::vector<std::pair<uint32_t, char32_t>> ends = {{pointer, cp}};
    // The ranges below U+10000 end at 39419 (U+FFFF), the last one at 1237575 (U+10FFFF).
    uint32_t last = i + 1 < ranges.size() ? std::min(ranges[i + 1].first - 1, 39419u) : 1237575;
    // A range of one pointer has the same start and end and is checked once.
    if (last > pointer) ends.emplace_back(last, cp + (last - pointer));
    for (auto [p, c] : ends) {
      if (p == 7457) continue;  // 81 35 F4 37, checked among the edge cases
      EXPECT_EQ(gb18030Decode(fourBytes(p)).text, utf8(c)) << p;
      gbEncoded e = gb18030Encode(utf8(c));
      // Code points that also have two bytes encode to those.
      if (e.bytes.size() == 4) {
        EXPECT_EQ(e.bytes, fourBytes(p)) << p;
      }
    }
  }
}

// Every code point the encoder accepts comes back from the decoder unchanged, except the
// private-use code points of the encoder's side table, whose sequences now decode to the
// characters the current index gives them.
TEST(Gb18030, EveryCodePointSurvivesEncodeThenDecode) {
  // Decoding is not the inverse of encoding for these: U+E78D encodes to A6 D9, but A6 D9 decodes
  // to U+FE10. They stay out of the round trip, and just their encoded bytes are compared.
  const std::map<char32_t, std::string> sideTable = {
      {0xE78D, "\xA6\xD9"}, {0xE78E, "\xA6\xDA"}, {0xE78F, "\xA6\xDB"}, {0xE790, "\xA6\xDC"},
      {0xE791, "\xA6\xDD"}, {0xE792, "\xA6\xDE"}, {0xE793, "\xA6\xDF"}, {0xE794, "\xA6\xEC"},
      {0xE795, "\xA6\xED"}, {0xE796, "\xA6\xF3"}, {0xE81E, "\xFE\x59"}, {0xE826, "\xFE\x61"},
      {0xE82B, "\xFE\x66"}, {0xE82C, "\xFE\x67"}, {0xE832, "\xFE\x6D"}, {0xE843, "\xFE\x7E"},
      {0xE854, "\xFE\x90"}, {0xE864, "\xFE\xA0"}};
  // All code points go through in one string, so sequences of one, two and four bytes also stand
  // next to each other.
  std::string all;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // Surrogates have no UTF-8 form, and U+E5E5 is an encoder error. One such code point would
    // make the encoder return no bytes at all for the whole string.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xE5E5 || sideTable.count(cp)) continue;
    appendUTF8(all, cp);
  }
  gbEncoded e = gb18030Encode(all);
  ASSERT_FALSE(e.hadError);
  gbDecoded d = gb18030Decode(e.bytes);
  EXPECT_FALSE(d.hadError);
  // Compared inside EXPECT_TRUE, so that a failure does not print two strings of several
  // megabytes.
  EXPECT_TRUE(d.text == all);
  for (const auto& [cp, bytes] : sideTable) {
    gbEncoded one = gb18030Encode(utf8(cp));
    EXPECT_FALSE(one.hadError);
    EXPECT_EQ(one.bytes, bytes) << std::hex << static_cast<uint32_t>(cp);
  }
}

// The text is the one for replacement mode; what drop mode must give is derived from it in the
// loop.
struct decodeCase {
  const char* name;
  std::string bytes;
  std::string text;  // in replacement mode
  bool hadError;
};

TEST(Gb18030, DecoderEdgeCases) {
  const std::string fffd = "\xEF\xBF\xBD";
  // Some literals are split in two because a hexadecimal escape takes in all hex digits that
  // follow: "\xFFb" would be one escape and not 0xFF and "b". The gap row 8F 39 FE 39 is pointer
  // 188999, the last one before U+10000. The rows on bad bytes fix how much an error consumes:
  // after 81 30 41 just the 81 is lost, and 30 and 41 are decoded again as "0A".
  const decodeCase cases[] = {
      {"empty", "", "", false},
      {"ascii", "plain text\n", "plain text\n", false},
      {"0x80 is the euro sign", "\x80", "\xE2\x82\xAC", false},
      {"0xFF", "\xFF", fffd, true},
      {"A6D9 is U+FE10", "\xA6\xD9", "\xEF\xB8\x90", false},
      {"FE51 is U+E816", "\xFE\x51", "\xEE\xA0\x96", false},
      {"A3A0 is the ideographic space", "\xA3\xA0", "\xE3\x80\x80", false},
      {"81 35 F4 37 is U+E7C7", "\x81\x35\xF4\x37", "\xEE\x9F\x87", false},
      {"first four-byte pointer", "\x81\x30\x81\x30", "\xC2\x80", false},
      {"84 31 A4 39 is U+FFFF", "\x84\x31\xA4\x39", "\xEF\xBF\xBF", false},
      {"84 31 A5 30 is past the BMP ranges", "\x84\x31\xA5\x30", fffd, true},
      {"8F 39 FE 39 lies in the gap", "\x8F\x39\xFE\x39", fffd, true},
      {"90 30 81 30 is U+10000", "\x90\x30\x81\x30", "\xF0\x90\x80\x80", false},
      {"E3 32 9A 35 is U+10FFFF", "\xE3\x32\x9A\x35", "\xF4\x8F\xBF\xBF", false},
      {"E3 32 9A 36 is past the last", "\xE3\x32\x9A\x36", fffd, true},
      {"FE 39 FE 39", "\xFE\x39\xFE\x39", fffd, true},
      {"lead at the end", "a\x81", "a" + fffd, true},
      {"two of four at the end", "\x81\x30", fffd, true},
      {"three of four at the end", "\x81\x30\x81", fffd, true},
      {"ASCII second byte is decoded again", "\x81\x20z", fffd + " z", true},
      {"0x7F second byte is decoded again", "\xA1\x7F", fffd + "\x7F", true},
      {"non-ASCII unmapped second byte is consumed", std::string("\xA1\xFF") + "b", fffd + "b",
       true},
      {"bad third byte: second and third again", "\x81\x30\x41", fffd + "0A", true},
      {"bad third byte 0xFF", "\x81\x30\xFF", fffd + "0" + fffd, true},
      // 81 41 after the restored 0x30 is pointer 1 of the index, U+4E04.
      {"bad fourth byte: three bytes again", "\x81\x30\x81\x41", fffd + "0\xE4\xB8\x84", true},
      // 81 81 is pointer 64 (U+4E96); then "0" and a sequence cut short.
      {"two-byte then a cut four-byte", "\x81\x81\x30\x81\x30",
       "\xE4\xBA\x96" + std::string("0") + fffd, true},
      {"Chinese among ASCII", "GB: \xD6\xD0\xCE\xC4 ok", "GB: \xE4\xB8\xAD\xE6\x96\x87 ok", false},
  };
  for (const auto& c : cases) {
    gbDecoded d = gb18030Decode(c.bytes);
    EXPECT_EQ(d.text, c.text) << c.name;
    EXPECT_EQ(d.hadError, c.hadError) << c.name;
    // Drop mode must meet the same errors and still report them, though it writes nothing in their
    // place.
    gbDecoded dropped = gb18030Decode(c.bytes, gbOnError::drop);
    std::string withoutFffd = c.text;
    // Takes out U+FFFD by its three bytes. This works because in these rows the character appears
    // just where an error put it.
    for (size_t at; (at = withoutFffd.find(fffd)) != std::string::npos;) withoutFffd.erase(at, 3);
    EXPECT_EQ(dropped.text, withoutFffd) << c.name;
    EXPECT_EQ(dropped.hadError, c.hadError) << c.name;
  }
}

TEST(Gb18030, DecodesAcrossInternalBlockEdges) {
  // Long inputs are decoded in blocks; sequences straddling every block edge and a run of
  // bytes that triple in size must come out whole.
  for (size_t pad = 0; pad < 6; ++pad) {
    // The seven bytes added below are a two-byte, a four-byte and a one-byte sequence. Starting
    // them after 4093 to 4098 letters shifts them by one byte per pass, so a fixed position in the
    // input falls in a different part of the group each time.
    std::string bytes(4093 + pad, 'a'), want(4093 + pad, 'a');
    for (int i = 0; i < 3000; ++i) {
      bytes += "\xD6\xD0\x81\x30\x81\x30\x80";
      want += "\xE4\xB8\xAD\xC2\x80\xE2\x82\xAC";
    }
    // Each 0xFF is an error of its own, so 9000 bytes of input grow to 27000 bytes of output.
    bytes += std::string(9000, '\xFF');
    for (int i = 0; i < 9000; ++i) want += "\xEF\xBF\xBD";
    EXPECT_TRUE(gb18030Decode(bytes).text == want) << pad;
  }
}

// In the rows with an error the expected bytes are empty.
struct encodeCase {
  const char* name;
  std::string text;
  std::string bytes;
  bool hadError;
};

TEST(Gb18030, EncoderCases) {
  // An error discards the whole result: "a" followed by U+E5E5 gives no bytes, not "a". The euro
  // sign and the ideographic space show that the encoder does not always return what was decoded:
  // 0x80 and A3 A0 come back as A2 E3 and A1 A1.
  const encodeCase cases[] = {
      {"ascii", "abc\n", "abc\n", false},
      {"euro sign takes two bytes, not 0x80", "\xE2\x82\xAC", "\xA2\xE3", false},
      {"U+E5E5 is an error", "a\xEE\x97\xA5", "", true},
      {"U+E7C7", "\xEE\x9F\x87", "\x81\x35\xF4\x37", false},
      {"U+0080", "\xC2\x80", "\x81\x30\x81\x30", false},
      {"U+FFFF", "\xEF\xBF\xBF", "\x84\x31\xA4\x39", false},
      {"U+10000", "\xF0\x90\x80\x80", "\x90\x30\x81\x30", false},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", "\xE3\x32\x9A\x35", false},
      {"U+FE10", "\xEF\xB8\x90", "\xA6\xD9", false},
      {"ideographic space", "\xE3\x80\x80", "\xA1\xA1", false},
      {"invalid UTF-8 is an error", "a\xFF", "", true},
      {"Chinese", "\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4", false},
  };
  for (const auto& c : cases) {
    gbEncoded e = gb18030Encode(c.text);
    EXPECT_EQ(e.bytes, c.bytes) << c.name;
    EXPECT_EQ(e.hadError, c.hadError) << c.name;
  }
}

}  // namespace

}  // namespace tavlen
