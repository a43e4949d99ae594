/*
 * Picks the install path from file names alone, without touching the disk.
 */
#include "update/install_target.h"

namespace kivo {

bool isLegacyAppName(std::string_view fileName) { return fileName == "Vesk.app"; }

std::filesystem::path installTarget(const std::filesystem::path& runningBundle,
                                    const std::string& bundleName,
                                    const std::filesystem::path& newBundle) {
  std::string newName = newBundle.filename().string();
  std::string runningName = runningBundle.filename().string();
  if (isLegacyAppName(newName)) return runningBundle;
  // With bundleName "Kivo", /a/Kivo.app and a new New.app give /a/New.app, while a running
  // Mine.app keeps its own path.
  if (isLegacyAppName(runningName) || runningName == bundleName + ".app") {
    return runningBundle.parent_path() / newName;
  }
  return runningBundle;
}

}  // namespace kivo
