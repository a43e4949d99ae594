#include "store/search_needle.h"

#include <vector>

#include "base/gb18030.h"
#include "base/utf8.h"
#include "store/case_fold.h"

namespace tavlen {

namespace {

constexpr char32_t kBasicPlaneEnd = 0x10000;

// How many GB18030 sequences decode to each code point of the basic plane. Single bytes, the
// two-byte index and the four-byte ranges from 0x81308130 to 0x8439FE39 reach all of them;
// four-byte sequences from 0x90 on reach only the other planes, one sequence each.
const std::vector<unsigned char> &basicPlaneFormCounts() {
  static const std::vector<unsigned char> counts = [] {
    std::vector<unsigned char> n(kBasicPlaneEnd, 0);
    auto count = [&](std::string_view bytes) {
      gbDecoded d = gb18030Decode(bytes);
      size_t len = 0;
      if (d.hadError || d.text.empty()) return;
      char32_t cp = decodeRune(d.text, 0, &len);
      if (len == d.text.size() && cp < kBasicPlaneEnd && n[cp] < 2) ++n[cp];
    };
    char b[4];
    for (int c = 0; c <= 0x80; ++c) {
      b[0] = static_cast<char>(c);
      count({b, 1});
    }
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
      b[0] = static_cast<char>(lead);
      for (int trail = 0x40; trail <= 0xFE; ++trail) {
        if (trail == 0x7F) continue;
        b[1] = static_cast<char>(trail);
        count({b, 2});
      }
      if (lead > 0x84) continue;
      for (int b2 = 0x30; b2 <= 0x39; ++b2)
        for (int b3 = 0x81; b3 <= 0xFE; ++b3)
          for (int b4 = 0x30; b4 <= 0x39; ++b4) {
            b[1] = static_cast<char>(b2);
            b[2] = static_cast<char>(b3);
            b[3] = static_cast<char>(b4);
            count({b, 4});
          }
    }
    return n;
  }();
  return counts;
}

bool isPlain(char32_t cp) {
  // Invalid bytes fold to U+FFFD as well.
  if (cp == 0xFFFD || !hasOneGB18030Form(cp)) return false;
  for (const auto &form : lowerPreimages(cp)) {
    size_t len = 0;
    char32_t other = decodeRune(form, 0, &len);
    bool capital = cp < 0x80 && other < 0x80 && other != cp && (other | 0x20) == cp;
    if (other != cp && !capital) return false;
  }
  return true;
}

}  // namespace

bool hasOneGB18030Form(char32_t cp) {
  return cp >= kBasicPlaneEnd ? cp <= 0x10FFFF : basicPlaneFormCounts()[cp] == 1;
}

std::optional<plainStretch> plainStretchOf(std::string_view folded) {
  size_t bestAt = 0, bestLen = 0, runAt = 0;
  for (size_t i = 0, len = 0;; i += len) {
    const bool end = i == folded.size();
    if (end || !isPlain(decodeRune(folded, i, &len))) {
      if (i - runAt > bestLen) {
        bestAt = runAt;
        bestLen = i - runAt;
      }
      if (end) break;
      runAt = i + len;
    }
  }
  if (bestLen == 0) return std::nullopt;
  std::string utf8(folded.substr(bestAt, bestLen));
  gbEncoded gb = gb18030Encode(utf8);
  if (gb.hadError) return std::nullopt;
  return plainStretch{std::move(utf8), std::move(gb.bytes)};
}

}  // namespace tavlen
