// The confinement LibreOffice runs in, so that no document can make it read anything but the
// run's own files: the system's programs, libraries, fonts and settings may be read, the run's
// private folder read and written, and nothing else of the file system opened. Built on Linux
// Landlock; on a kernel without it the run is not confined, and only the filters applied to the
// document before conversion keep linked files out. Main thread.
#pragma once

#include <string>

#include "base/result.h"

namespace tavlen {

class officeSandbox {
 public:
  // The rules for a run of the LibreOffice at `office` (its full path) working in `folder`.
  static result<officeSandbox> make(const std::string& folder, const std::string& office);
  officeSandbox(officeSandbox&& other) noexcept;
  officeSandbox& operator=(officeSandbox&&) = delete;
  ~officeSandbox();

  // The Landlock ruleset for the run (runRequest::confinement); -1 when the kernel has none.
  int ruleset() const { return fd_; }

 private:
  explicit officeSandbox(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace tavlen
