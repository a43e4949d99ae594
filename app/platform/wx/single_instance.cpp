#include "platform/wx/single_instance.h"

#include <errno.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace kivo {
namespace {

constexpr const char* kLockName = "/kivo.lock";
constexpr const char* kSocketName = "/kivo.socket";
// What a launch sends: its paths, each ended by a NUL byte. More is not a launch of ours.
constexpr std::size_t kMessageLimit = 64 * 1024;
// How long a connected launch may take to send its paths, and how many are heard at once.
constexpr unsigned kCallerLimitMs = 5000;
constexpr std::size_t kCallersAtOnce = 16;
// How long a later launch waits for the running instance's answer; a busy instance (one that
// is saving before it quits, say) answers late, a hung one never.
constexpr int kAnswerLimitMs = 10000;
constexpr char kTaken = '1';

// The user's runtime folder when it is what it must be: a folder of this user that no one else
// may enter. Empty otherwise.
std::string privateRuntimeFolder() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  if (!dir || dir[0] != '/' || ::lstat(dir, &st) != 0) return {};
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) return {};
  return dir;
}

bool addressOf(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

// The launch's documents as the running instance must see them: the arguments that are not
// options and name something that exists, made absolute against this process's folder.
std::string pathsMessage(const std::vector<std::string>& arguments) {
  std::string message;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    struct stat st {};
    if (argument.empty() || argument.starts_with('-') || ::stat(argument.c_str(), &st) != 0)
      continue;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(argument, ec);
    if (ec) continue;
    message += absolute.string();
    message += '\0';
  }
  return message;
}

bool sendAll(int fd, const std::string& bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Gives the paths to the instance listening at `socketPath`; true when it took them.
bool handOver(const std::string& socketPath, const std::string& message) {
  sockaddr_un address{};
  if (!addressOf(socketPath, address)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // The instance that holds the lock may still be about to listen.
  bool connected = false;
  for (int attempt = 0; attempt < 10 && !connected; ++attempt) {
    connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (!connected) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  bool taken = false;
  if (connected && sendAll(fd, message) && ::shutdown(fd, SHUT_WR) == 0) {
    pollfd answer{fd, POLLIN, 0};
    char byte = 0;
    taken = ::poll(&answer, 1, kAnswerLimitMs) == 1 && ::read(fd, &byte, 1) == 1 && byte == kTaken;
  }
  ::close(fd);
  return taken;
}

bool sameUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

std::vector<std::string> splitPaths(const std::string& message) {
  std::vector<std::string> paths;
  std::size_t from = 0;
  for (std::size_t end; (end = message.find('\0', from)) != std::string::npos; from = end + 1) {
    if (end > from) paths.push_back(message.substr(from, end - from));
  }
  return paths;
}

}  // namespace

// A later launch while it sends its paths.
struct SingleInstance::Caller {
  SingleInstance* owner = nullptr;
  int fd = -1;
  unsigned watch = 0;
  unsigned timer = 0;
  std::string message;
};

struct SingleInstance::Sources {
  static gboolean accepted(int fd, GIOCondition condition, gpointer data);
  static gboolean readable(int fd, GIOCondition condition, gpointer data);
  static gboolean expired(gpointer data);
};

std::unique_ptr<SingleInstance> SingleInstance::claim(const std::vector<std::string>& arguments,
                                                      bool& handedOver) {
  handedOver = false;
  const std::string dir = privateRuntimeFolder();
  if (dir.empty()) return nullptr;
  const std::string socketPath = dir + kSocketName;
  sockaddr_un address{};
  if (!addressOf(socketPath, address)) return nullptr;
  // The lock file stays: removing it would let two launches lock two different files.
  const int lock =
      ::open((dir + kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock < 0) return nullptr;
  if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    ::close(lock);
    if (held) handedOver = handOver(socketPath, pathsMessage(arguments));
    return nullptr;
  }
  // A socket left by an instance that ended without removing it answers no one.
  ::unlink(socketPath.c_str());
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listener < 0 ||
      ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 16) != 0) {
    if (listener >= 0) ::close(listener);
    ::close(lock);
    return nullptr;
  }
  return std::unique_ptr<SingleInstance>(new SingleInstance(lock, listener, socketPath));
}

SingleInstance::SingleInstance(int lock, int listener, std::string socketPath)
    : lock_(lock), listener_(listener), socketPath_(std::move(socketPath)) {}

SingleInstance::~SingleInstance() {
  if (source_) g_source_remove(source_);
  while (!callers_.empty()) finish(callers_.back().get(), false);
  ::close(listener_);
  ::unlink(socketPath_.c_str());
  ::close(lock_);
}

void SingleInstance::listen(Accepting accepting, Opened opened) {
  accepting_ = std::move(accepting);
  opened_ = std::move(opened);
  if (!source_) source_ = g_unix_fd_add(listener_, G_IO_IN, &Sources::accepted, this);
}

gboolean SingleInstance::Sources::accepted(int, GIOCondition, gpointer data) {
  auto* self = static_cast<SingleInstance*>(data);
  for (int fd;
       (fd = ::accept4(self->listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
    if (!sameUser(fd) || self->callers_.size() >= kCallersAtOnce) {
      ::close(fd);
      continue;
    }
    auto caller = std::make_unique<Caller>();
    caller->owner = self;
    caller->fd = fd;
    caller->watch = g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                  &Sources::readable, caller.get());
    caller->timer = g_timeout_add(kCallerLimitMs, &Sources::expired, caller.get());
    self->callers_.push_back(std::move(caller));
  }
  return G_SOURCE_CONTINUE;
}

gboolean SingleInstance::Sources::readable(int fd, GIOCondition, gpointer data) {
  auto* caller = static_cast<Caller*>(data);
  SingleInstance* self = caller->owner;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      caller->message.append(buffer, static_cast<std::size_t>(n));
      if (caller->message.size() > kMessageLimit) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return G_SOURCE_CONTINUE;
    if (n == 0) {
      // Complete: the launch has said all it will.
      self->detach(caller);
      const bool taken = self->accepting_ && self->accepting_();
      const std::vector<std::string> paths = splitPaths(caller->message);
      self->finish(caller, taken);
      if (taken) self->opened_(paths);
      return G_SOURCE_REMOVE;
    }
    break;
  }
  self->finish(caller, false);
  return G_SOURCE_REMOVE;
}

gboolean SingleInstance::Sources::expired(gpointer data) {
  auto* caller = static_cast<Caller*>(data);
  caller->owner->finish(caller, false);
  return G_SOURCE_REMOVE;
}

// Stops hearing the caller. A source that is dispatching now is destroyed here, and its
// callback's answer then ignored.
void SingleInstance::detach(Caller* caller) {
  if (caller->watch) g_source_remove(caller->watch);
  if (caller->timer) g_source_remove(caller->timer);
  caller->watch = caller->timer = 0;
}

// Answers the caller (only a launch that was taken hears so; any other then runs on its own)
// and forgets it.
void SingleInstance::finish(Caller* caller, bool taken) {
  detach(caller);
  if (taken) {
    const char byte = kTaken;
    [[maybe_unused]] const ssize_t n = ::write(caller->fd, &byte, 1);
  }
  ::close(caller->fd);
  std::erase_if(callers_, [caller](const auto& c) { return c.get() == caller; });
}

}  // namespace kivo
