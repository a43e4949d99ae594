/*
 * Opens and reads files through descriptors, checking the opened object itself rather than its
 * name, so a file swapped after the open cannot mislead the check. openRegularFile feeds
 * regularFile, which keeps or rejects the descriptor, and the whole-file and head readers all end
 * in readUpTo, which hides short reads and signals.
 */
#include "base/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tavlen {

namespace {

constexpr size_t kReadBlock = 65536;

}  // namespace

result<openedFile> regularFile(uniqueFd fd, const std::string& what) {
  // The descriptor moves into f at once, so each failing return below closes it.
  openedFile f{std::move(fd), {}};
  if (::fstat(f.fd.get(), &f.st) != 0) return status::fromErrno("read " + what, errno);
  if (S_ISREG(f.st.st_mode)) return f;
  if (S_ISDIR(f.st.st_mode))
    return status::failure(errorCode::notFound, "read " + what + ": " + std::strerror(EISDIR));
  return status::failure(errorCode::refused, "read " + what + ": not a regular file");
}

result<openedFile> openRegularFile(const std::string& path, bool followLinks) {
  // O_NONBLOCK lets the open of a named pipe return at once, so that regularFile can then reject
  // it. O_NOFOLLOW concerns the last path element only; links in earlier folders are still
  // followed.
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (followLinks ? 0 : O_NOFOLLOW);
  uniqueFd fd(::open(path.c_str(), flags));
  if (!fd) return status::fromErrno("open " + path, errno);
  return regularFile(std::move(fd), path);
}

result<size_t> readUpTo(int fd, char* into, size_t want, int64_t at) {
  size_t got = 0;
  while (got < want) {
    // A read may return less than asked, so each round continues behind the bytes already got;
    // with `at` 100 and 30 bytes read, the next pread starts at 130.
    const ssize_t n = at < 0 ? ::read(fd, into + got, want - got)
                             : ::pread(fd, into + got, want - got, static_cast<off_t>(at + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return status::failure(errorCode::io, std::strerror(errno));
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

result<std::string> readWholeDescriptor(int fd, const std::string& what, uint64_t limit) {
  struct stat st {};
  // An early refusal before anything is read; a size equal to the limit passes. If fstat fails, st
  // stays zeroed and the check in the loop still holds the limit.
  if (::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) > limit)
    return status::failure(errorCode::tooLarge, "read " + what + ": file too large");
  std::string out;
  if (st.st_size > 0) out.reserve(static_cast<size_t>(std::min<uint64_t>(st.st_size, limit)));
  char buf[kReadBlock];
  for (;;) {
    // The bytes collected so far are the next position. A file of 70000 bytes gives 65536, then
    // 4464, then 0, which ends the loop.
    auto n = readUpTo(fd, buf, sizeof buf, static_cast<int64_t>(out.size()));
    if (!n.ok()) return status::failure(errorCode::io, "read " + what + ": " + n.message());
    if (n.value() == 0) return out;
    // Bounded also while reading: the file may grow after the size was taken.
    if (out.size() + n.value() > limit)
      return status::failure(errorCode::tooLarge, "read " + what + ": file too large");
    out.append(buf, n.value());
  }
}

result<std::string> readWholeFile(const std::string& path, readOptions options) {
  auto f = openRegularFile(path, options.followLinks);
  if (!f.ok()) return f.error();
  return readWholeDescriptor(f->fd.get(), path, options.limit);
}

result<std::string> readFileHead(const std::string& path, size_t n) {
  auto f = openRegularFile(path);
  if (!f.ok()) return f.error();
  auto bytes = readDescriptorHead(f->fd.get(), n);
  if (!bytes.ok()) return status::failure(errorCode::io, "read " + path + ": " + bytes.message());
  return bytes;
}

result<std::string> readDescriptorHead(int fd, size_t n) {
  std::string bytes(n, '\0');
  auto got = readUpTo(fd, bytes.data(), n, 0);
  if (!got.ok()) return got.error();
  // Drops the unread tail, so the length tells how much the file really had.
  bytes.resize(got.value());
  return bytes;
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
