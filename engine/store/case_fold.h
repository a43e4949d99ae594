// Unicode text primitives of search and cards: simple lower-casing (invalid
// bytes count as U+FFFD), the case-insensitive containment test of the line
// scan, and white-space trimming. Pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

// Every code point replaced by its simple lower-case mapping; invalid bytes
// become U+FFFD.
std::string foldLower(std::string_view s);

// Whether `line` contains `query` (already folded) when both are lower-cased.
bool bytesContainsFold(std::string_view line, std::string_view query);

// Whether every byte is below 0x80.
bool isASCII(std::string_view s);

// `s` without Unicode white space at either end (invalid bytes are not white
// space).
std::string_view trimSpace(std::string_view s);

// The UTF-8 forms of every code point whose simple lower-case mapping is `cp`
// (`cp` itself included when it maps to itself). Computed once from the case
// tables.
const std::vector<std::string> &lowerPreimages(char32_t cp);

}  // namespace tavlen
