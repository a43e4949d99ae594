#include "base/gb18030.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "base/gb18030_tables.inc"
#include "base/utf8.h"

namespace tavlen {

namespace {

constexpr uint32_t kTwoBytePointers = 126 * 190;
// Four-byte pointers between these two have no code point; above the last neither.
constexpr uint32_t kFourByteBmpLast = 39419;
constexpr uint32_t kFourByteAstralFirst = 189000;
constexpr uint32_t kFourByteLast = 1237575;
// 81 35 F4 37, the one four-byte sequence outside the ranges' arithmetic.
constexpr uint32_t kE7C7Pointer = 7457;
// Input decoded between two checks of the output's room; each input byte gives at most
// three output bytes.
constexpr size_t kDecodeBlock = 4096;
constexpr size_t kMaxOutPerByte = 3;
constexpr size_t kMaxSequence = 4;

struct sideEntry {
  char32_t codePoint;
  unsigned char lead, trail;
};

// Private-use code points the encoder still writes as their former two-byte sequences.
constexpr sideEntry kEncodeSideTable[] = {
    {0xE78D, 0xA6, 0xD9}, {0xE78E, 0xA6, 0xDA}, {0xE78F, 0xA6, 0xDB}, {0xE790, 0xA6, 0xDC},
    {0xE791, 0xA6, 0xDD}, {0xE792, 0xA6, 0xDE}, {0xE793, 0xA6, 0xDF}, {0xE794, 0xA6, 0xEC},
    {0xE795, 0xA6, 0xED}, {0xE796, 0xA6, 0xF3}, {0xE81E, 0xFE, 0x59}, {0xE826, 0xFE, 0x61},
    {0xE82B, 0xFE, 0x66}, {0xE82C, 0xFE, 0x67}, {0xE832, 0xFE, 0x6D}, {0xE843, 0xFE, 0x7E},
    {0xE854, 0xFE, 0x90}, {0xE864, 0xFE, 0xA0},
};

static_assert(std::size(gbTables::indexCodePoint) == kTwoBytePointers);
static_assert(gbTables::rangePointer[0] == 0 && gbTables::rangeCodePoint[0] == 0x80);

// The ranges code point for a four-byte pointer; 0 stands for null (no pointer maps to 0).
char32_t rangesCodePoint(uint32_t pointer) {
  if ((pointer > kFourByteBmpLast && pointer < kFourByteAstralFirst) || pointer > kFourByteLast)
    return 0;
  if (pointer == kE7C7Pointer) return 0xE7C7;
  const uint32_t* first = std::begin(gbTables::rangePointer);
  size_t at = std::upper_bound(first, std::end(gbTables::rangePointer), pointer) - first - 1;
  return gbTables::rangeCodePoint[at] + (pointer - gbTables::rangePointer[at]);
}

// The ranges pointer for a code point of at least U+0080.
uint32_t rangesPointer(char32_t cp) {
  if (cp == 0xE7C7) return kE7C7Pointer;
  const uint32_t* first = std::begin(gbTables::rangeCodePoint);
  size_t at = std::upper_bound(first, std::end(gbTables::rangeCodePoint), cp) - first - 1;
  return gbTables::rangePointer[at] + (cp - gbTables::rangeCodePoint[at]);
}

inline char* putUTF8(char* p, char32_t cp) {
  if (cp < 0x800) {
    *p++ = static_cast<char>(0xC0 | (cp >> 6));
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *p++ = static_cast<char>(0xE0 | (cp >> 12));
    *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *p++ = static_cast<char>(0xF0 | (cp >> 18));
    *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return p;
}

inline bool inRange(unsigned char b, unsigned char lo, unsigned char hi) {
  return b >= lo && b <= hi;
}

}  // namespace

// The standard's decoder is a byte-at-a-time state machine; reading ahead over the whole
// input is equivalent: a byte it "restores" to the stream is simply the next one decoded,
// and the end of the input inside a sequence is one error.
gbDecoded gb18030Decode(std::string_view bytes, gbOnError onError) {
  gbDecoded result;
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  const bool replace = onError == gbOnError::replace;
  std::string& out = result.text;
  out.resize(n + n / 2 + 16);  // typical Chinese text: three UTF-8 bytes per two input bytes
  size_t used = 0;
  size_t i = 0;
  while (i < n) {
    const size_t blockEnd = std::min(n, i + kDecodeBlock);
    const size_t need = used + kMaxOutPerByte * (blockEnd - i + kMaxSequence);
    if (out.size() < need) out.resize(std::max(need, out.size() + out.size() / 2));
    char* p = out.data() + used;
    auto error = [&] {
      result.hadError = true;
      if (replace) p = putUTF8(p, 0xFFFD);
    };
    while (i < blockEnd) {
      const unsigned char b = in[i];
      if (b < 0x80) {
        while (i + 8 <= blockEnd) {
          uint64_t w;
          std::memcpy(&w, in + i, 8);
          if (w & 0x8080808080808080ULL) break;
          std::memcpy(p, in + i, 8);
          p += 8;
          i += 8;
        }
        while (i < blockEnd && in[i] < 0x80) *p++ = static_cast<char>(in[i++]);
        continue;
      }
      if (b == 0x80) {
        p = putUTF8(p, 0x20AC);
        ++i;
        continue;
      }
      if (b == 0xFF) {
        error();
        ++i;
        continue;
      }
      if (i + 1 >= n) {  // input ends after a lead byte
        error();
        i = n;
        break;
      }
      const unsigned char b2 = in[i + 1];
      if (!inRange(b2, 0x30, 0x39)) {  // a two-byte character, most of Chinese text
        char32_t cp = 0;
        if (inRange(b2, 0x40, 0x7E) || inRange(b2, 0x80, 0xFE))
          cp = gbTables::indexCodePoint[(b - 0x81) * 190 + (b2 - (b2 < 0x7F ? 0x40 : 0x41))];
        if (cp != 0) {
          result.hadFffd |= cp == 0xFFFD;
          p = putUTF8(p, cp);
          i += 2;
        } else {
          error();
          i += b2 < 0x80 ? 1 : 2;  // an ASCII second byte is decoded again
        }
        continue;
      }
      if (i + 2 >= n) {
        error();
        i = n;
        break;
      }
      const unsigned char b3 = in[i + 2];
      if (!inRange(b3, 0x81, 0xFE)) {  // the second and third bytes are decoded again
        error();
        ++i;
        continue;
      }
      if (i + 3 >= n) {
        error();
        i = n;
        break;
      }
      const unsigned char b4 = in[i + 3];
      if (!inRange(b4, 0x30, 0x39)) {  // bytes two to four are decoded again
        error();
        ++i;
        continue;
      }
      const uint32_t pointer =
          (b - 0x81) * (10 * 126 * 10) + (b2 - 0x30) * (10 * 126) + (b3 - 0x81) * 10 + (b4 - 0x30);
      i += 4;
      const char32_t cp = rangesCodePoint(pointer);
      if (cp == 0) {
        error();
      } else {
        result.hadFffd |= cp == 0xFFFD;
        p = putUTF8(p, cp);
      }
    }
    used = static_cast<size_t>(p - out.data());
  }
  out.resize(used);
  return result;
}

gbEncoded gb18030Encode(std::string_view utf8) {
  gbEncoded result;
  auto fail = [&] {
    result.bytes.clear();
    result.hadError = true;
    return result;
  };
  std::string& out = result.bytes;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    size_t len = 0;
    if (utf8SequenceLength(utf8, i) == 0) return fail();
    const char32_t cp = decodeRune(utf8, i, &len);
    i += len;
    if (cp == 0xE5E5) return fail();  // A3 A0 decodes to U+3000, so U+E5E5 has no bytes
    if (cp >= kEncodeSideTable[0].codePoint && cp <= std::end(kEncodeSideTable)[-1].codePoint) {
      auto hit = std::find_if(std::begin(kEncodeSideTable), std::end(kEncodeSideTable),
                              [cp](const sideEntry& e) { return e.codePoint == cp; });
      if (hit != std::end(kEncodeSideTable)) {
        out.push_back(static_cast<char>(hit->lead));
        out.push_back(static_cast<char>(hit->trail));
        continue;
      }
    }
    if (cp < 0x10000) {
      const uint32_t page = gbTables::encodePage[cp / gbTables::kPageSize];
      const uint32_t slot =
          gbTables::encodePointer[page * gbTables::kPageSize + cp % gbTables::kPageSize];
      if (slot != 0) {
        const uint32_t pointer = slot - 1;
        const uint32_t trailing = pointer % 190;
        out.push_back(static_cast<char>(pointer / 190 + 0x81));
        out.push_back(static_cast<char>(trailing + (trailing < 0x3F ? 0x40 : 0x41)));
        continue;
      }
    }
    uint32_t pointer = rangesPointer(cp);
    const uint32_t byte1 = pointer / (10 * 126 * 10);
    pointer %= 10 * 126 * 10;
    const uint32_t byte2 = pointer / (10 * 126);
    pointer %= 10 * 126;
    out.push_back(static_cast<char>(byte1 + 0x81));
    out.push_back(static_cast<char>(byte2 + 0x30));
    out.push_back(static_cast<char>(pointer / 10 + 0x81));
    out.push_back(static_cast<char>(pointer % 10 + 0x30));
  }
  return result;
}

}  // namespace tavlen
