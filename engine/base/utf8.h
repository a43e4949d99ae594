// UTF-8 primitives shared by the whole engine: validation (no surrogates, no overlong forms,
// nothing above U+10FFFF), repair, code-point cuts and encoding. Pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavlen {

// Length of the valid UTF-8 sequence that starts at s[i], or 0 when none does. Inline: it
// runs once per character in the validators and the JSON escaper.
inline size_t utf8SequenceLength(std::string_view s, size_t i) {
  const size_t n = s.size();
  auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = at(i);
  if (c < 0x80) return 1;
  if (c < 0xC2) return 0;
  if (c < 0xE0) {
    if (i + 1 < n && (at(i + 1) & 0xC0) == 0x80) return 2;
    return 0;
  }
  if (c < 0xF0) {
    if (i + 2 >= n) return 0;
    unsigned char c1 = at(i + 1);
    if ((c1 & 0xC0) != 0x80 || (at(i + 2) & 0xC0) != 0x80) return 0;
    if (c == 0xE0 && c1 < 0xA0) return 0;   // overlong
    if (c == 0xED && c1 >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c < 0xF5) {
    if (i + 3 >= n) return 0;
    unsigned char c1 = at(i + 1);
    if ((c1 & 0xC0) != 0x80 || (at(i + 2) & 0xC0) != 0x80 || (at(i + 3) & 0xC0) != 0x80) return 0;
    if (c == 0xF0 && c1 < 0x90) return 0;   // overlong
    if (c == 0xF4 && c1 >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

bool isValidUTF8(std::string_view s);

// The index of the first byte at or after `from` that is not ASCII (s.size() when none).
size_t asciiPrefixLength(std::string_view s, size_t from);

// Every maximal run of invalid bytes becomes one U+FFFD.
std::string replaceInvalidUTF8(std::string_view s);

// Every invalid byte is dropped.
std::string removeInvalidUTF8(std::string_view s);

// The first `n` code points of valid UTF-8 text (all of it when shorter).
std::string_view truncRunes(std::string_view s, size_t n);

// Code points in valid UTF-8 text.
size_t runeCount(std::string_view s);

// Decodes the code point at s[i]; an invalid sequence gives U+FFFD with length 1.
char32_t decodeRune(std::string_view s, size_t i, size_t* len);

void appendUTF8(std::string& out, char32_t cp);

}  // namespace tavlen
