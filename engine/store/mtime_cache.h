// A cache of values keyed by a file's full path, each valid for one modification time of
// that file; emptied wholesale when it holds more than its limit. Its mutex is held only for
// the map access. Two live for the process: converted texts (400) and file cards (5000).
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

  std::optional<V> get(const std::string& path, const struct timespec& mtime) const {
    std::lock_guard lock(mu_);
    auto it = map_.find(path);
    if (it == map_.end() || it->second.mtime.tv_sec != mtime.tv_sec ||
        it->second.mtime.tv_nsec != mtime.tv_nsec)
      return std::nullopt;
    return it->second.val;
  }

  void put(const std::string& path, const struct timespec& mtime, V val) {
    std::lock_guard lock(mu_);
    if (map_.size() > limit_) map_ = {};
    map_[path] = cached{mtime, std::move(val)};
  }

  size_t size() const {
    std::lock_guard lock(mu_);
    return map_.size();
  }

 private:
  struct cached {
    struct timespec mtime;
    V val;
  };
  mutable std::mutex mu_;
  std::unordered_map<std::string, cached> map_;
  size_t limit_;
};

}  // namespace tavlen
