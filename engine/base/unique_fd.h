// A file descriptor owned by one object and closed when that object goes: movable, never
// copied, so that every open has exactly one close on every way out.
#pragma once

#include <unistd.h>

namespace tavlen {

class uniqueFd {
 public:
  uniqueFd() = default;
  explicit uniqueFd(int fd) : fd_(fd) {}
  ~uniqueFd() { reset(); }
  uniqueFd(uniqueFd&& o) noexcept : fd_(o.release()) {}
  uniqueFd& operator=(uniqueFd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = o.release();
    }
    return *this;
  }
  uniqueFd(const uniqueFd&) = delete;
  uniqueFd& operator=(const uniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

}  // namespace tavlen
