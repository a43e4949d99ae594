/*
 * Both functions go byte by byte through the char overload of asciiLower, so lengths stay and
 * non-ASCII bytes must match exactly.
 */
#include "base/ascii.h"

namespace tavlen {

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = asciiLower(c);
  return out;
}

bool asciiEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

}  // namespace tavlen
