// Finds the app bundle at the top of an unpacked package. Pure; safe on any thread.
#pragma once

#include <filesystem>
#include <optional>

namespace kivo {

// The first direct entry of `folder`, in listing order, whose extension is exactly ".app" and
// that is a folder and not a symbolic link; none when there is no such entry.
std::optional<std::filesystem::path> findApp(const std::filesystem::path& folder);

}  // namespace kivo
