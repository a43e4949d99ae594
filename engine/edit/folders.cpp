/*
 * Two ways to make a chain of folders: makeFolders recurses upwards by path until it meets an
 * existing folder, while makeFoldersBeneath walks downwards, opening each folder before making the
 * next one in it.
 */
#include "edit/folders.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/confined_open.h"

namespace tavlen {

status makeFolders(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return status::success();
    return status::fromErrno("mkdir " + path, ENOTDIR);
  }
  // Trailing slashes are skipped before the parent is cut off: "/a/b//" gives "/a". The recursion
  // stops at the root or at a single relative name.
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

status makeFoldersBeneath(int dirFd, std::string_view rel) {
  uniqueFd current;
  // at starts as the caller's dirFd, which is not closed here; later it borrows from current,
  // which keeps the newest folder open.
  int at = dirFd;
  while (!rel.empty()) {
    const size_t slash = rel.find('/');
    const std::string name(rel.substr(0, slash));
    rel = slash == std::string_view::npos ? std::string_view() : rel.substr(slash + 1);
    if (name.empty()) continue;
    if (::mkdirat(at, name.c_str(), kFolderPerm) != 0 && errno != EEXIST)
      return status::fromErrno("mkdir " + name, errno);
    auto next = openBeneath(at, name, O_PATH | O_DIRECTORY);
    if (!next.ok()) return next.error();
    current = std::move(next.value());
    at = current.get();
  }
  return status::success();
}

}  // namespace tavlen
