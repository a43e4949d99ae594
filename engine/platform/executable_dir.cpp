/*
 * Derives the folder by cutting the executable's resolved path at its last slash.
 */
#include "platform/executable_dir.h"

#include <unistd.h>

#include <climits>

#include "base/paths.h"

namespace tavlen {

std::string exeDir() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string exe(buf, static_cast<size_t>(n));
  if (std::string r = resolvePath(exe); !r.empty()) exe = r;
  size_t slash = exe.rfind('/');
  // "/opt/x/engine" gives "/opt/x"; "/engine" gives "/", not an empty string.
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : exe.substr(0, slash));
}

}  // namespace tavlen
