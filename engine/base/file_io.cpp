#include "base/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavlen {

result<std::string> readWholeFile(const std::string& path, uint64_t limit) {
  // Without blocking, and only regular files: a named pipe would hold the reading thread until
  // a writer came, a device could be read without end.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return status::failure("open " + path + ": " + std::strerror(errno));
  struct stat st {};
  const bool stated = ::fstat(fd, &st) == 0;
  if (!stated || !S_ISREG(st.st_mode)) {
    const std::string why = !stated               ? std::strerror(errno)
                            : S_ISDIR(st.st_mode) ? std::strerror(EISDIR)
                                                  : "not a regular file";
    ::close(fd);
    return status::failure("read " + path + ": " + why);
  }
  std::string out;
  if (st.st_size > 0) out.reserve(static_cast<size_t>(std::min<uint64_t>(st.st_size, limit)));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return status::failure("read " + path + ": " + std::strerror(e));
    }
    if (n == 0) break;
    if (out.size() + static_cast<uint64_t>(n) > limit) {
      ::close(fd);
      return status::failure("read " + path + ": file too large");
    }
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

double unixSeconds(const struct stat& st) {
  // Whole nanoseconds first, then one division, so that every answer gives the same double.
  int64_t ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return static_cast<double>(ns) / 1e9;
}

bool sameMtime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace tavlen
