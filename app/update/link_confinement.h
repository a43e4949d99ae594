// Whether a symbolic link inside a folder resolves to a place inside it, following links within
// the folder the way the system would. Used after unpacking a package.
#pragma once

#include <filesystem>

namespace kivo {

// `link` is relative to `root`; absolute targets, climbs above `root` and loops count as outside.
bool linkStaysInside(const std::filesystem::path& root, const std::filesystem::path& link);

}  // namespace kivo
