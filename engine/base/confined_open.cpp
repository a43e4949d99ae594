#include "base/confined_open.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>

#include "base/paths.h"

namespace tavlen {

namespace {

// openat2 may refuse a ".." step it cannot prove safe while renames happen elsewhere; such
// refusals are retried a few times before they count.
constexpr int kRaceRetries = 16;

std::atomic<bool> gNoOpenat2{false};

std::string_view orDot(std::string_view rel) { return rel.empty() ? "." : rel; }

// O_CLOEXEC always, O_NOCTTY for real opens (openat2 refuses it beside O_PATH).
int withDefaults(int flags) { return flags | O_CLOEXEC | (flags & O_PATH ? 0 : O_NOCTTY); }

bool inside(std::string_view path, std::string_view dir) {
  if (path == dir) return true;
  if (dir == "/") return path.starts_with('/');
  return path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/';
}

// The real path of what an open descriptor names (from /proc/self/fd); "" when it cannot be
// told.
std::string descriptorPath(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  char buf[PATH_MAX];
  const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return {};
  return std::string(buf, static_cast<size_t>(n));
}

// An open's outcome as the system gives it: a descriptor, or minus the errno value.
int openChecked(int dirFd, const std::string& name, int flags) {
  if (name.find('\0') != std::string::npos) return -ENOENT;
  const int fd = ::openat(dirFd, name.c_str(), withDefaults(flags));
  if (fd < 0) return -errno;
  const std::string dir = descriptorPath(dirFd);
  // A path that cannot be told (no /proc) is refused: the open cannot be shown to be inside.
  if (dir.empty() || !inside(descriptorPath(fd), dir)) {
    ::close(fd);
    return -EXDEV;
  }
  return fd;
}

int openBeneathRaw(int dirFd, const std::string& name, int flags) {
  if (gNoOpenat2.load(std::memory_order_relaxed)) return openChecked(dirFd, name, flags);
  if (name.find('\0') != std::string::npos) return -ENOENT;
  open_how how{};
  how.flags = static_cast<uint64_t>(withDefaults(flags));
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  for (int attempt = 0;; ++attempt) {
    const long fd = ::syscall(SYS_openat2, dirFd, name.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    const int err = errno;
    // A kernel without openat2, or a system-call filter that refuses it (older container
    // runtimes answer EPERM): the checked open does the same, and from then on stands in.
    if (err == ENOSYS || err == EPERM) {
      const int fd = openChecked(dirFd, name, flags);
      if (fd >= 0 || err == ENOSYS) gNoOpenat2.store(true, std::memory_order_relaxed);
      return fd;
    }
    if ((err == EAGAIN || err == EINTR) && attempt < kRaceRetries) continue;
    return -err;
  }
}

// The outcome as a value: what leads out of the tree is not found in it.
result<uniqueFd> outcome(int fd, std::string_view what) {
  if (fd >= 0) return uniqueFd(fd);
  if (fd == -EXDEV)
    return status::failure(errorCode::notFound, "open " + std::string(what) + ": outside the tree");
  return status::fromErrno("open " + std::string(what), -fd);
}

int openResolvedRaw(treeRoot root, std::string_view resolved, int flags) {
  const auto rel = pathBelow(root, resolved);
  return rel ? openBeneathRaw(root.fd, std::string(orDot(*rel)), flags) : -EXDEV;
}

template <class Opener>
result<examinedFile> examine(Opener open) {
  examinedFile f;
  auto fd = open(O_RDONLY | O_NONBLOCK);
  if (!fd.ok() && fd.code() == errorCode::refused) {
    f.readable = false;
    fd = open(O_PATH);
  }
  if (!fd.ok()) return fd.error();
  f.fd = std::move(fd.value());
  if (::fstat(f.fd.get(), &f.st) != 0) return status::fromErrno("fstat", errno);
  return f;
}

}  // namespace

result<uniqueFd> openRootDir(const std::string& path) {
  uniqueFd fd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return status::fromErrno("open " + path, errno);
  return fd;
}

result<uniqueFd> openBeneathChecked(int dirFd, std::string_view rel, int flags) {
  return outcome(openChecked(dirFd, std::string(orDot(rel)), flags), rel);
}

result<uniqueFd> openBeneath(int dirFd, std::string_view rel, int flags) {
  return outcome(openBeneathRaw(dirFd, std::string(orDot(rel)), flags), rel);
}

std::optional<std::string_view> pathBelow(treeRoot root, std::string_view resolved) {
  if (!inside(resolved, root.path)) return std::nullopt;
  std::string_view rel = resolved.substr(std::min(resolved.size(), root.path.size()));
  while (rel.starts_with('/')) rel.remove_prefix(1);
  return rel;
}

result<uniqueFd> openResolved(treeRoot root, std::string_view resolved, int flags) {
  return outcome(openResolvedRaw(root, resolved, flags), resolved);
}

result<uniqueFd> openInTree(treeRoot root, std::string_view rel, int flags) {
  const std::string base(root.path);
  while (rel.starts_with('/')) rel.remove_prefix(1);
  if (rel.find('\0') != std::string_view::npos) return outcome(-ENOENT, rel);
  // Cleaned as safeJoin cleans: ".." removes the element before it, whatever that is.
  const std::string joined = joinPath(base, rel);
  if (inside(joined, base)) {
    const int direct = openResolvedRaw(root, joined, flags);
    if (direct != -EXDEV) return outcome(direct, rel);
  }
  const std::string resolved = safeJoin(base, rel);
  return outcome(resolved.empty() ? -EXDEV : openResolvedRaw(root, resolved, flags), rel);
}

result<examinedFile> examineResolved(treeRoot root, std::string_view resolved) {
  return examine([&](int flags) { return openResolved(root, resolved, flags); });
}

result<examinedFile> examineInTree(treeRoot root, std::string_view rel) {
  return examine([&](int flags) { return openInTree(root, rel, flags); });
}

}  // namespace tavlen
