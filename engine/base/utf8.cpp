/*
 * Scans, repairs, cuts and converts UTF-8 text. Apart from asciiPrefixLength and appendUTF8, the
 * functions step through the text with utf8SequenceLength, and where it returns 0 they move on by
 * one byte or, in the validator, stop.
 */
#include "base/utf8.h"

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tavlen {

size_t asciiPrefixLength(std::string_view s, size_t from) {
  const size_t n = s.size();
  size_t i = from;
#ifdef __SSE2__
  // OR-ing both halves needs one test for 32 bytes: the mask is nonzero when some byte has its top
  // bit set. The block is then left to the narrower loops, which find the exact byte. 45 ASCII
  // bytes go as 32, then 8, then 5 single ones.
  while (i + 32 <= n) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i + 16));
    if (_mm_movemask_epi8(_mm_or_si128(a, b)) != 0) break;
    i += 32;
  }
#endif
  while (i + 8 <= n) {
    uint64_t w;
    // memcpy because s.data() + i may not be aligned for a 64-bit load.
    std::memcpy(&w, s.data() + i, 8);
    if (w & 0x8080808080808080ULL) break;
    i += 8;
  }
  while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

bool isValidUTF8(std::string_view s) {
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    i = asciiPrefixLength(s, i);
    // A run of multi-byte characters (as in Chinese text) is checked without returning to
    // the ASCII scan after every character.
    while (i < n && static_cast<unsigned char>(s[i]) >= 0x80) {
      size_t len = utf8SequenceLength(s, i);
      if (len == 0) return false;
      i += len;
    }
  }
  return true;
}

std::string replaceInvalidUTF8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  bool inBadRun = false;
  while (i < s.size()) {
    size_t len = utf8SequenceLength(s, i);
    if (len == 0) {
      if (!inBadRun) out += "\xEF\xBF\xBD";
      inBadRun = true;
      // One byte only, so a valid character right after the damage is still found: E4 41 gives
      // U+FFFD and then "A".
      ++i;
      continue;
    }
    inBadRun = false;
    out.append(s.substr(i, len));
    i += len;
  }
  return out;
}

std::string removeInvalidUTF8(std::string_view s) {
  if (isValidUTF8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    size_t len = utf8SequenceLength(s, i);
    if (len == 0) {
      ++i;
      continue;
    }
    out.append(s.substr(i, len));
    i += len;
  }
  return out;
}

// Returns a view into `s`, valid as long as its bytes are. An invalid byte counts as one, as in
// runeCount. With n = 2, "a中b" is cut after 4 bytes, 1 + 3.
std::string_view truncRunes(std::string_view s, size_t n) {
  size_t i = 0, count = 0;
  while (i < s.size() && count < n) {
    size_t len = utf8SequenceLength(s, i);
    i += len == 0 ? 1 : len;
    ++count;
  }
  return s.substr(0, i);
}

size_t runeCount(std::string_view s) {
  size_t i = 0, count = 0;
  while (i < s.size()) {
    size_t len = utf8SequenceLength(s, i);
    i += len == 0 ? 1 : len;
    ++count;
  }
  return count;
}

// `i` must be below s.size(); `len` may be null.
char32_t decodeRune(std::string_view s, size_t i, size_t* len) {
  size_t l = utf8SequenceLength(s, i);
  if (len) *len = l == 0 ? 1 : l;
  auto at = [&](size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[k])); };
  switch (l) {
    case 1:
      return at(i);
    case 2:
      return ((at(i) & 0x1F) << 6) | (at(i + 1) & 0x3F);
    case 3:
      // E4 B8 AD gives 4 << 12 | 38 << 6 | 2D, all in hex, which is U+4E2D.
      return ((at(i) & 0x0F) << 12) | ((at(i + 1) & 0x3F) << 6) | (at(i + 2) & 0x3F);
    case 4:
      return ((at(i) & 0x07) << 18) | ((at(i + 1) & 0x3F) << 12) | ((at(i + 2) & 0x3F) << 6) |
             (at(i + 3) & 0x3F);
    default:
      return 0xFFFD;
  }
}

// Writes `cp` as given, without a range or surrogate check. U+20AC takes the three-byte branch and
// becomes E2 82 AC.
void appendUTF8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace tavlen
