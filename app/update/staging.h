// Staging a downloaded release: the hash and signature checks, the staging folder
// "vesk-update-BUILD", update.zip, unpacking, and the checks that the unpacked bundle is this
// app at the announced build. Runs on the updater's background thread; touches no updater state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "update/manifest.h"
#include "update/zip_unpack.h"

namespace kivo {

struct UpdateError {
  std::string message;  // one of the texts in update/texts.h
};

using StageResult = std::variant<std::filesystem::path, UpdateError>;

struct StagingContext {
  std::string publicKeyB64;                     // the build's signing key
  std::optional<std::string> bundleIdentifier;  // the running app's
  std::filesystem::path updateFolder;           // private folder holding the staging folders
  UnpackLimits limits;
};

// The staging folder of a build inside the update folder.
std::filesystem::path stagingFolder(const std::filesystem::path& updateFolder, std::int64_t build);

// Checks and stages `package` (the bytes exactly as downloaded); the staged bundle or the
// message of the first failing step.
StageResult verifyAndStage(std::span<const std::uint8_t> package, const Manifest& manifest,
                           const StagingContext& context);

// Maps the downloaded file, stages it and removes it; a file that cannot be read whole or is
// larger than kMaxPackageBytes fails as a download.
StageResult stageDownload(const std::filesystem::path& file, const Manifest& manifest,
                          const StagingContext& context);

inline constexpr std::uint64_t kMaxPackageBytes = std::uint64_t{512} << 20;  // 512 MiB

// Deletes a tree, making its folders writable first; errors are ignored.
void removeTree(const std::filesystem::path& path);

}  // namespace kivo
