// Prints how gb18030Decode decodes a fixed set of byte sequences, one per line:
// the input bytes in hex, a TAB, the output code points in hex separated by spaces.
// The set: every single byte, every lead byte followed by every byte, every four-byte
// sequence with first byte 0x81-0x84 (the Basic Multilingual Plane ranges), the corners of
// the other four-byte sequences, and truncated and broken sequences. Used by the browser
// test that compares it with an independent decoder.

#include <cstdio>
#include <string>
#include <vector>

#include "base/gb18030.h"
#include "base/utf8.h"

namespace tavlen {

namespace {

void print(const std::vector<unsigned char>& bytes) {
  std::string in(bytes.begin(), bytes.end());
  std::string text = gb18030Decode(in).text;
  std::string line;
  char hex[16];
  for (unsigned char b : bytes) {
    std::snprintf(hex, sizeof hex, "%02X", b);
    line += hex;
  }
  line += '\t';
  for (size_t i = 0; i < text.size();) {
    size_t len = 0;
    char32_t cp = decodeRune(text, i, &len);
    std::snprintf(hex, sizeof hex, i == 0 ? "%X" : " %X", static_cast<unsigned>(cp));
    line += hex;
    i += len;
  }
  line += '\n';
  std::fputs(line.c_str(), stdout);
}

}  // namespace

int printDecodings() {
  for (int b = 0; b <= 0xFF; ++b) print({static_cast<unsigned char>(b)});
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0; trail <= 0xFF; ++trail)
      print({static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)});
  }
  for (int b1 = 0x81; b1 <= 0x84; ++b1)
    for (int b2 = 0x30; b2 <= 0x39; ++b2)
      for (int b3 = 0x81; b3 <= 0xFE; ++b3)
        for (int b4 = 0x30; b4 <= 0x39; ++b4)
          print({static_cast<unsigned char>(b1), static_cast<unsigned char>(b2),
                 static_cast<unsigned char>(b3), static_cast<unsigned char>(b4)});
  const unsigned char corners2[] = {0x30, 0x39}, corners3[] = {0x81, 0xFE},
                      corners4[] = {0x30, 0x39};
  for (int b1 = 0x85; b1 <= 0xFE; ++b1)
    for (unsigned char b2 : corners2)
      for (unsigned char b3 : corners3)
        for (unsigned char b4 : corners4) print({static_cast<unsigned char>(b1), b2, b3, b4});
  const std::vector<std::vector<unsigned char>> broken = {
      {0x81, 0x30},
      {0x81, 0x30, 0x81},
      {0x81, 0x30, 0x41},
      {0x81, 0x30, 0xFF},
      {0x81, 0x30, 0x81, 0x41},
      {0x81, 0x30, 0x81, 0xFF},
      {0x81, 0x30, 0x81, 0x81, 0x30},
      {0x81, 0x81, 0x30},
      {0xA1, 0x7F, 0x41},
      {0xA1, 0x20, 0xA1, 0xA1},
      {0x80, 0xFF, 0x80},
      {0xE3, 0x32, 0x9A, 0x36},
      {0xE3, 0x32, 0x9A, 0x35},
      {0x84, 0x31, 0xA4, 0x39},
      {0x84, 0x31, 0xA5, 0x30},
      {0x90, 0x30, 0x81, 0x30},
      {0x8F, 0x39, 0xFE, 0x39},
  };
  for (const auto& bytes : broken) print(bytes);
  return 0;
}

}  // namespace tavlen

int main() { return tavlen::printDecodings(); }
