// The user's own folder for update downloads and staging inside the temporary directory. The
// temporary directory may be shared with other users (/tmp), so the folder is made owner-only
// and refused when someone else made it or it is a link. Called on the main thread.
#pragma once

#include <filesystem>
#include <optional>

namespace kivo {

// tempDir/kivo-update-UID, created when missing; none when it is not safely ours.
std::optional<std::filesystem::path> privateUpdateFolder(const std::filesystem::path& tempDir);

}  // namespace kivo
