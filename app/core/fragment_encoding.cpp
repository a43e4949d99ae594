/*
 * Walks the text one code point at a time, appending its bytes unchanged or an escape for each
 * byte, and gives no result when the walk reports invalid UTF-8.
 */
#include "core/fragment_encoding.h"

#include <unicode/uchar.h>

#include "core/utf8_walk.h"

namespace kivo {

std::optional<std::string> encodeFragmentPath(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  constexpr std::uint32_t kKept = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK;
  std::string out;
  // An escaped byte takes three characters, the largest case, so the string need not grow while it
  // is filled.
  out.reserve(text.size() * 3);
  const bool valid = forEachCodePoint(text, [&](UChar32 c, std::string_view bytes) {
    if ((U_GET_GC_MASK(c) & kKept) != 0) {
      out += bytes;
      return;
    }
    for (const char byte : bytes) {
      const auto b = static_cast<std::uint8_t>(byte);
      out += '%';
      // A '/' is 0x2F, so the high half picks '2' and the low half 'F', giving %2F: separators are
      // escaped too.
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  });
  if (!valid) return std::nullopt;
  return out;
}

}  // namespace kivo
