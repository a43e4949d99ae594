#include "base/file_serving.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/content_types.h"
#include "base/mime_sniff.h"
#include "base/respond.h"

namespace tavlen {

namespace {

// Up to `n` bytes from offset `at`; fewer at the end of the file. False on a read error.
bool readAt(int fd, std::string& into, size_t n, off_t at) {
  into.resize(n);
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, into.data() + got, n - got, at + static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  into.resize(got);
  return true;
}

}  // namespace

servedFile openServed(const std::string& path) {
  servedFile f;
  if (path.empty()) return f;
  f.fd = uniqueFd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!f.fd) {
    f.outcome =
        errno == ENOENT || errno == ENOTDIR ? readOutcome::notFound : readOutcome::readError;
    return f;
  }
  if (::fstat(f.fd.get(), &f.st) != 0)
    f.outcome = readOutcome::readError;
  else if (S_ISDIR(f.st.st_mode))
    f.outcome = readOutcome::notFound;
  else
    f.outcome = S_ISREG(f.st.st_mode) ? readOutcome::ok : readOutcome::readError;
  if (f.outcome != readOutcome::ok) f.fd.reset();
  return f;
}

servedBytes readServed(const std::string& path, uint64_t limit) {
  servedBytes r;
  servedFile f = openServed(path);
  r.outcome = f.outcome;
  if (f.outcome != readOutcome::ok) return r;
  // The size at open time is what is read; a file that shrinks meanwhile is cut short.
  if (static_cast<uint64_t>(f.st.st_size) > limit ||
      !readAt(f.fd.get(), r.bytes, static_cast<size_t>(f.st.st_size), 0)) {
    r.outcome = readOutcome::readError;
    r.bytes.clear();
  }
  return r;
}

bool readable(answer& a, readOutcome outcome) {
  if (outcome == readOutcome::notFound) sendText(a, 404, "not found");
  if (outcome == readOutcome::readError) sendText(a, 500, "read error");
  return outcome == readOutcome::ok;
}

void serveOpened(answer& a, servedFile f, const std::string& path, bool cacheable,
                 const std::vector<header>& extra) {
  if (!readable(a, f.outcome)) return;
  const auto size = static_cast<uint64_t>(f.st.st_size);
  // Only the first bytes are read here, for sniffing a type the name does not tell.
  std::string head;
  if (!readAt(f.fd.get(), head, std::min<uint64_t>(size, kSniffHeaderBytes), 0))
    return sendText(a, 500, "read error");
  const std::string type = contentTypeFor(path, head);
  sendFile(a, 200, "", fileBody{std::move(f.fd), 0, size}, type, cacheable, extra);
}

void serveFile(const server&, answer& a, const std::string& resolvedPath, bool cacheable) {
  std::vector<header> extra;
  if (!cacheable) extra.push_back({"Content-Security-Policy", "sandbox"});
  serveOpened(a, openServed(resolvedPath), resolvedPath, cacheable, extra);
}

}  // namespace tavlen
