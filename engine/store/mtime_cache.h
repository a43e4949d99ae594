// A cache of values keyed by a file's full path, each valid for one version of that file: the
// same file (device and inode), size, modification time and change time. A file replaced or
// rewritten under the same name is thus a new version even when its modification time was set
// back to the old one (an archive extracted, a copy keeping times). Emptied wholesale when it
// holds more than its limit. Its mutex is held only for the map access. Two live for the
// process: converted texts (400) and file cards (5000).
#pragma once

#include <sys/stat.h>

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace tavlen {

template <class V>
class mtimeCache {
 public:
  explicit mtimeCache(size_t limit) : limit_(limit) {}

  // The value stored for `path` when `st` (the file's status now) is the version it was
  // stored for.
  std::optional<V> get(const std::string& path, const struct stat& st) const {
    std::lock_guard lock(mu_);
    auto it = map_.find(path);
    if (it == map_.end() || !(it->second.version == versionOf(st))) return std::nullopt;
    return it->second.val;
  }

  void put(const std::string& path, const struct stat& st, V val) {
    std::lock_guard lock(mu_);
    if (map_.size() > limit_) map_ = {};
    map_[path] = cached{versionOf(st), std::move(val)};
  }

  size_t size() const {
    std::lock_guard lock(mu_);
    return map_.size();
  }

 private:
  struct fileVersion {
    dev_t dev;
    ino_t ino;
    off_t size;
    long long mtimeSec, mtimeNsec, ctimeSec, ctimeNsec;
    bool operator==(const fileVersion&) const = default;
  };
  static fileVersion versionOf(const struct stat& st) {
    return {st.st_dev,          st.st_ino,         st.st_size,        st.st_mtim.tv_sec,
            st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
  }
  struct cached {
    fileVersion version;
    V val;
  };
  mutable std::mutex mu_;
  std::unordered_map<std::string, cached> map_;
  size_t limit_;
};

}  // namespace tavlen
