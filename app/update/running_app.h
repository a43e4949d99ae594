// The running app as the updater sees it, found from the folder of its executable
// (BUNDLE/Contents/MacOS) and read from the bundle's Info.plist. Main thread.
#pragma once

#include <filesystem>

#include "update/updater.h"

namespace kivo {

// A missing or unreadable Info.plist gives an empty one: no feed, no key, build 0.
RunningApp runningAppFrom(const std::filesystem::path& executableFolder, long pid,
                          const std::filesystem::path& tempDir);

}  // namespace kivo
