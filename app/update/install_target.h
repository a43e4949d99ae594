// Where a staged bundle is installed, and the bundle names the product had before. Pure.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kivo {

// Exact, case-sensitive membership of a bundle's file name in the former names ("Vesk.app").
bool isLegacyAppName(std::string_view fileName);

// Always beside the running bundle: its own place when the new bundle has a former name or the
// user renamed the running one; otherwise the new bundle's name in the running one's folder.
// `bundleName` is the running bundle's CFBundleName, empty when it has none.
std::filesystem::path installTarget(const std::filesystem::path& runningBundle,
                                    const std::string& bundleName,
                                    const std::filesystem::path& newBundle);

}  // namespace kivo
