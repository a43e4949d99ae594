/*
 * Stores one path in two places, the settings and the workspace's recent documents.
 */
#include "core/recent.h"

namespace kivo {

void noteRecent(Platform& platform, const std::string& path) {
  platform.settings().setText(std::string(kLastPathKey), path);
  platform.workspace().noteRecent(path);
}

}  // namespace kivo
