/*
 * Builds a quoted literal in one pass over the code points; jsString wraps jsonString for callers
 * that need script text whatever the input.
 */
#include "core/json_text.h"

#include "core/utf8_walk.h"

namespace kivo {

std::optional<std::string> jsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  const bool valid = forEachCodePoint(text, [&](UChar32 c, std::string_view bytes) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '/':
        out += "\\/";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += bytes;
        }
    }
  });
  // Whatever was written before the walk failed is dropped, so no half literal reaches a script.
  if (!valid) return std::nullopt;
  out += '"';
  return out;
}

std::string jsString(std::string_view text) { return jsonString(text).value_or("\"\""); }

}  // namespace kivo
