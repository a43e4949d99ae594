#include "base/file_serving.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "base/content_types.h"
#include "base/respond.h"

namespace tavlen {

servedBytes readServed(const std::string& path, uint64_t limit) {
  servedBytes r;
  if (path.empty()) return r;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    r.outcome =
        errno == ENOENT || errno == ENOTDIR ? readOutcome::notFound : readOutcome::readError;
    return r;
  }
  struct stat st {};
  r.outcome = readOutcome::readError;
  const bool stated = ::fstat(fd, &st) == 0;
  if (stated && S_ISDIR(st.st_mode)) {
    r.outcome = readOutcome::notFound;
  } else if (stated && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= limit) {
    // The size at open time is what is sent; a file that shrinks meanwhile is cut short.
    r.bytes.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    r.outcome = readOutcome::ok;
    while (got < r.bytes.size()) {
      const ssize_t n = ::read(fd, r.bytes.data() + got, r.bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) r.outcome = readOutcome::readError;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    r.bytes.resize(got);
  }
  ::close(fd);
  if (r.outcome != readOutcome::ok) r.bytes.clear();
  return r;
}

bool readable(answer& a, const servedBytes& r) {
  if (r.outcome == readOutcome::notFound) sendText(a, 404, "not found");
  if (r.outcome == readOutcome::readError) sendText(a, 500, "read error");
  return r.outcome == readOutcome::ok;
}

void serveFile(const server&, answer& a, const std::string& resolvedPath, bool cacheable) {
  servedBytes r = readServed(resolvedPath, kMaxServedFileBytes);
  if (!readable(a, r)) return;
  const std::string type = contentTypeFor(resolvedPath, r.bytes);
  std::vector<header> extra;
  if (!cacheable) extra.push_back({"Content-Security-Policy", "sandbox"});
  send(a, 200, std::move(r.bytes), type, cacheable, extra);
}

}  // namespace tavlen
