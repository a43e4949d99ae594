// Helpers shared by the tests of saving, creating, preferences and fonts: request bodies,
// reading answers, file facts, and engines started under a file-size limit or without the
// super-user's right to ignore permission bits.
#pragma once

#include <linux/securebits.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "base/json_writer.h"
#include "edit/json_reading.h"
#include "harness.h"

namespace tavlen {

namespace edit_test {

// {"path":…,"text":…} plus "baseMtime" when given.
inline std::string saveBody(const std::string& path, const std::string& text,
                            std::optional<double> baseMtime = std::nullopt) {
  jsonWriter w;
  w.beginObject().member("path", path).member("text", text);
  if (baseMtime) w.member("baseMtime", *baseMtime);
  w.endObject();
  return w.take();
}

// The answer's JSON; a null value when it is not JSON.
inline jsonValue parsed(const std::string& body) {
  result<jsonValue> v = parseJSON(body);
  return v.ok() ? std::move(v.value()) : jsonValue{};
}

inline const jsonValue* member(const jsonValue& object, const std::string& name) {
  for (const auto& m : object.members)
    if (m.name == name) return &m.value;
  return nullptr;
}

inline bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

inline mode_t permissionBits(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

// The file-creation mask the engines inherit from the tests.
inline mode_t creationMask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

inline std::string supportDir(const harness::engine& e) {
  return e.home() + "/Library/Application Support/tavlen";
}

// Engines started while this lives get at most `bytes` per file: writes beyond fail as on a
// full disk (the size signal is ignored, so the write reports the failure instead).
class fileSizeLimit {
 public:
  explicit fileSizeLimit(rlim_t bytes) : size_(RLIMIT_FSIZE, bytes) {
    savedSignal_ = std::signal(SIGXFSZ, SIG_IGN);
  }
  ~fileSizeLimit() { std::signal(SIGXFSZ, savedSignal_); }

 private:
  harness::softLimit size_;
  void (*savedSignal_)(int) = nullptr;
};

// Engines started while this lives run without capabilities, so that the permission bits of
// files bind them even under the super-user. `active()` is false where that cannot be arranged.
class withoutPrivileges {
 public:
  withoutPrivileges() {
    if (::geteuid() != 0) {
      active_ = true;
      return;
    }
    saved_ = ::prctl(PR_GET_SECUREBITS);
    active_ = saved_ >= 0 && ::prctl(PR_SET_SECUREBITS, saved_ | SECBIT_NOROOT) == 0;
  }
  ~withoutPrivileges() {
    if (::geteuid() == 0 && saved_ >= 0) ::prctl(PR_SET_SECUREBITS, saved_);
  }
  bool active() const { return active_; }

  // Whether the process runs with no effective capability.
  static bool unprivileged(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("CapEff:", 0) == 0)
        return line.find_first_not_of("0\t ", 7) == std::string::npos;
    return ::geteuid() != 0;
  }

 private:
  int saved_ = -1;
  bool active_ = false;
};

// An engine started without the super-user's capabilities, so that permission bits bind it as
// they bind a user; nullptr with the reason when that cannot be arranged here.
template <class... Args>
std::unique_ptr<harness::engine> unprivilegedEngine(std::string& why, Args&&... args) {
  std::unique_ptr<harness::engine> e;
  {
    withoutPrivileges noPrivileges;
    if (!noPrivileges.active()) {
      why = "cannot drop the super-user's privileges here";
      return nullptr;
    }
    e = std::make_unique<harness::engine>(std::forward<Args>(args)...);
  }
  if (!withoutPrivileges::unprivileged(e->pid())) {
    why = "the engine kept its capabilities";
    return nullptr;
  }
  return e;
}

}  // namespace edit_test

}  // namespace tavlen
