// The plain stretch of a folded search query: its longest run of code points that a matching
// line can hold in only one byte form per encoding, so the scan can look for those bytes in
// the raw file, whatever its encoding, before judging a line. Pure; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavlen {

struct plainStretch {
  std::string utf8;     // the run as UTF-8 (lower-case ASCII letters match either case)
  std::string gb18030;  // the same run as GB18030 bytes
};

// The plain stretch of `folded` (a query lower-cased with foldLower), or nullopt when no code
// point of it is plain. A code point is plain when no other code point lower-cases to it (an
// ASCII lower-case letter may have its capital) and GB18030 decodes exactly one byte sequence
// to it.
std::optional<plainStretch> plainStretchOf(std::string_view folded);

// Whether exactly one GB18030 byte sequence decodes to `cp`.
bool hasOneGB18030Form(char32_t cp);

}  // namespace tavlen
