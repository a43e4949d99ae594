// Content sniffing for files whose extension names no type: the rules for identifying a
// resource with an unknown MIME type, from the WHATWG MIME Sniffing Standard. Pure; safe from
// any thread.
#pragma once

#include <string>
#include <string_view>

namespace tavlen {

// How many leading bytes the rules look at (the resource header).
inline constexpr size_t kSniffHeaderBytes = 1445;

// The computed type essence ("text/html", "image/png", "text/plain",
// "application/octet-stream", ...) of a resource starting with `all` (only the first
// kSniffHeaderBytes are read). `sniffScriptable` allows the HTML, XML and PDF patterns.
std::string sniffUnknownType(std::string_view all, bool sniffScriptable);

}  // namespace tavlen
