// Unpacks a release package (a ZIP archive in memory) into a folder, keeping folders, symbolic
// links and permission bits. Every entry must land inside the folder: names that climb out, are
// absolute or pass through a link are refused, and so is any link that resolves outside. The
// entry count and the unpacked size are bounded. Runs on the updater's background thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace kivo {

struct UnpackLimits {
  std::uint64_t maxEntries = 100'000;
  std::uint64_t maxTotalBytes = std::uint64_t{2} << 30;  // 2 GiB unpacked
};

// Empty when every entry was unpacked; otherwise what was refused (for tests and logs). What was
// unpacked before a refusal stays in `folder`.
std::string unpackZip(std::span<const std::uint8_t> archive, const std::filesystem::path& folder,
                      const UnpackLimits& limits = {});

}  // namespace kivo
