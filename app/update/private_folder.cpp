/*
 * Creates the per-user folder or adopts an existing one, then checks what is really there.
 */
#include "update/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace kivo {

std::optional<std::filesystem::path> privateUpdateFolder(const std::filesystem::path& tempDir) {
  auto folder = tempDir / ("kivo-update-" + std::to_string(::getuid()));
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat st;
  // lstat looks at the entry itself, so a link to a directory fails S_ISDIR.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
    return std::nullopt;
  }
  // An existing folder with mode 0755 has 055 left under the mask and is tightened to 0700.
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return std::nullopt;
  return folder;
}

}  // namespace kivo
