// Walking a UTF-8 text code point by code point. Pure, any thread.
#pragma once

#include <unicode/utf8.h>

#include <cstdint>
#include <string_view>

namespace kivo {

// Calls `visit(codePoint, bytes)` for every code point with the bytes that encode it; false,
// before anything was visited past the fault, when the text is not valid UTF-8.
template <class Visit>
bool forEachCodePoint(std::string_view text, Visit&& visit) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t at = 0;
  while (at < length) {
    const std::int32_t start = at;
    UChar32 c;
    U8_NEXT(bytes, at, length, c);
    if (c < 0) return false;
    visit(c, text.substr(start, at - start));
  }
  return true;
}

}  // namespace kivo
