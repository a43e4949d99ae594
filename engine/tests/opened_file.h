// Files opened for the store's functions that read from a descriptor, the way the confined
// open hands them over (descriptor and facts); a missing file gives no descriptor.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "base/confined_open.h"

namespace tavlen {

namespace harness {

inline examinedFile openedAt(const std::string& path) {
  examinedFile f;
  f.fd = uniqueFd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (f.fd) ::fstat(f.fd.get(), &f.st);
  return f;
}

}  // namespace harness

}  // namespace tavlen
