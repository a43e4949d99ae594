#include "edit/folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace tavlen {

status makeFolders(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return status::success();
    return status::fromErrno("mkdir " + path, ENOTDIR);
  }
  size_t slash = path.find_last_not_of('/');
  slash = slash == std::string::npos ? std::string::npos : path.rfind('/', slash);
  if (slash != std::string::npos && slash > 0) {
    status parent = makeFolders(path.substr(0, slash));
    if (!parent.ok()) return parent;
  }
  if (::mkdir(path.c_str(), kFolderPerm) == 0) return status::success();
  const int e = errno;
  // Another writer may have made it in the meantime.
  if (e == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return status::success();
  return status::fromErrno("mkdir " + path, e);
}

}  // namespace tavlen
