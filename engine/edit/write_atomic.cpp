#include "edit/write_atomic.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "base/paths.h"
#include "base/unique_fd.h"
#include "edit/folders.h"

namespace tavlen {

namespace {

// One mutex per target path while writers use it: two writes of one path share the temporary
// name, so they must not run at the same time. Entries go once their last writer leaves.
class pathLocks {
 public:
  class held {
   public:
    held(pathLocks& owner, const std::string& path) : owner_(owner), path_(path) {
      std::unique_lock lock(owner_.mu_);
      slot& s = owner_.slots_[path_];
      ++s.users;
      owner_.freed_.wait(lock, [&] { return !s.busy; });
      s.busy = true;
    }
    ~held() {
      std::lock_guard lock(owner_.mu_);
      auto it = owner_.slots_.find(path_);
      it->second.busy = false;
      if (--it->second.users == 0) owner_.slots_.erase(it);
      owner_.freed_.notify_all();
    }
    held(const held&) = delete;
    held& operator=(const held&) = delete;

   private:
    pathLocks& owner_;
    std::string path_;
  };

 private:
  struct slot {
    int users = 0;
    bool busy = false;
  };
  std::mutex mu_;
  std::condition_variable freed_;
  std::unordered_map<std::string, slot> slots_;
};

pathLocks& locks() {
  static pathLocks l;
  return l;
}

status writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return status::failure(errorCode::io, std::strerror(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return status::success();
}

// Opens a fresh temporary file in the folder. One left behind by an earlier failed write is
// removed first, so that the new file gets `perm` and a link planted under the name is never
// followed.
result<int> openTemp(int dirFd, const std::string& tmp, mode_t perm) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd =
        ::openat(dirFd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, perm);
    if (fd >= 0) return fd;
    if (errno != EEXIST || ::unlinkat(dirFd, tmp.c_str(), 0) != 0) break;
  }
  return status::fromErrno("open " + tmp, errno);
}

// The longest file name the common file systems take.
constexpr size_t kNameMax = 255;

// The temporary file's name beside `name`: the name followed by kTempSuffix. A name too long
// to take the suffix keeps as much of its start as fits (cut at a character's start), then "~"
// and a hash of the whole name, so that two targets never share a temporary file.
std::string tempNameFor(std::string_view name) {
  if (name.size() + kTempSuffix.size() <= kNameMax)
    return std::string(name) + std::string(kTempSuffix);
  char tag[24];
  std::snprintf(tag, sizeof tag, "~%016zx", std::hash<std::string_view>{}(name));
  size_t keep = kNameMax - kTempSuffix.size() - std::strlen(tag);
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return std::string(name.substr(0, keep)) + tag + std::string(kTempSuffix);
}

std::string parentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The key writes of one file share: the folder's identity and the name in it.
std::string lockKey(int dirFd, std::string_view name) {
  struct stat st {};
  ::fstat(dirFd, &st);
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + "/" + std::string(name);
}

}  // namespace

status writeAtomicAt(int dirFd, std::string_view name, std::string_view bytes, mode_t perm,
                     const std::function<status()>& precondition) {
  pathLocks::held lock(locks(), lockKey(dirFd, name));
  if (precondition) {
    if (status st = precondition(); !st.ok()) return st;
  }
  const std::string tmp = tempNameFor(name);
  const std::string target(name);
  result<int> fd = openTemp(dirFd, tmp, perm);
  if (!fd.ok()) return fd.error();
  status wrote = writeAll(fd.value(), bytes);
  if (wrote.ok() && ::fsync(fd.value()) != 0)
    wrote = status::failure(errorCode::io, std::strerror(errno));
  if (::close(fd.value()) != 0 && wrote.ok())
    wrote = status::failure(errorCode::io, std::strerror(errno));
  if (wrote.ok() && ::renameat(dirFd, tmp.c_str(), dirFd, target.c_str()) != 0)
    wrote = status::fromErrno("rename", errno);
  if (!wrote.ok()) {
    // A partial temporary file only takes space (a full disk is a common cause).
    ::unlinkat(dirFd, tmp.c_str(), 0);
    return status::failure(wrote.code(), "write " + tmp + ": " + wrote.message());
  }
  // Makes the rename itself durable. The new content is in place already, so a failure here
  // is not reported as a failed write.
  ::fsync(dirFd);
  return status::success();
}

status writeAtomic(const std::string& path, std::string_view bytes, mode_t perm) {
  // No path is nowhere to write, never the working directory.
  if (path.empty()) return status::failure(errorCode::notFound, "nowhere to write");
  const std::string dir = parentOf(path);
  if (status st = makeFolders(dir); !st.ok()) return st;
  uniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dirFd) return status::fromErrno("open " + dir, errno);
  return writeAtomicAt(dirFd.get(), baseName(path), bytes, perm);
}

}  // namespace tavlen
