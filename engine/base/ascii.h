// ASCII case for names the engine compares without regard to case (extensions, header and
// host names, tag names): only A-Z change, every other byte (UTF-8 included) stays. Pure.
#pragma once

#include <string>
#include <string_view>

namespace tavlen {

constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// `s` with A-Z lower-cased.
std::string asciiLower(std::string_view s);

// Whether `a` and `b` are the same once A-Z are lower-cased.
bool asciiEqualNoCase(std::string_view a, std::string_view b);

}  // namespace tavlen
