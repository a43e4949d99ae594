/*
 * Starts child processes and reports their ends through the main loop. `start` spawns the program,
 * opens a pidfd for it and files a `Child` under a fresh handle; when the pidfd turns readable,
 * `onExitReadable` reaps the child, and `finish` drops it and calls `exited_`. `isRunning` may
 * reap earlier but leaves the entry for that callback. Handles count up from 1, and 0 marks a
 * failed start.
 */
#include "platform/wx/posix_processes.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// glibc 2.36 declares these without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}

#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace kivo {

struct PosixProcesses::Child {
  PosixProcesses* owner = nullptr;
  ProcessHandle handle = 0;
  pid_t pid = 0;
  int pidfd = -1;
  unsigned source = 0;
  // Set once the exit status is collected; from then on the pid may belong to another process.
  bool reaped = false;
};

namespace {

// Owns the spawn attributes and file actions for one start.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawnattr_init(&attr_);
    posix_spawn_file_actions_init(&actions_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // The child starts with no blocked signals and default actions for the ones the app handles
  // or ignores, whatever the toolkit did to this process.
  void cleanSignals() {
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr_, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD}) sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  void output(const std::string& stderrPath) {
    posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (!stderrPath.empty()) {
      // Opened here rather than by a file action, so a log that can't be opened doesn't fail the
      // start; the child then keeps this process's standard error.
      int fd = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd >= 0) {
        logFd_ = fd;
        posix_spawn_file_actions_adddup2(&actions_, fd, STDERR_FILENO);
      }
    }
    // Actions run in the order added, so this must follow the dup2 that still needs the log's
    // descriptor.
    posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
  }
  int spawn(pid_t* pid, const std::string& exe, char* const* argv) {
    int rc = posix_spawn(pid, exe.c_str(), &actions_, &attr_, argv, environ);
    if (logFd_ >= 0) close(logFd_);
    return rc;
  }

 private:
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
  int logFd_ = -1;
};

}  // namespace

PosixProcesses::PosixProcesses(std::function<void(ProcessHandle)> exited)
    : exited_(std::move(exited)) {}

PosixProcesses::~PosixProcesses() {
  // The children are not signalled: they run on, and their exits go unreported.
  for (auto& [handle, child] : children_) {
    if (child->source) g_source_remove(child->source);
    if (child->pidfd >= 0) close(child->pidfd);
  }
}

ProcessStart PosixProcesses::start(const ProcessSpec& spec) {
  std::vector<std::string> args{spec.executable};
  args.insert(args.end(), spec.arguments.begin(), spec.arguments.end());
  std::vector<char*> argv;
  // The pointers lead into `args`, which must stay unchanged until the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  SpawnSetup setup;
  setup.cleanSignals();
  setup.output(spec.stderrPath);
  pid_t pid = 0;
  // `posix_spawn` returns the error number itself, so errno is not consulted.
  if (int rc = setup.spawn(&pid, spec.executable, argv.data()); rc != 0) {
    return {0, std::strerror(rc)};
  }

  auto child = std::make_unique<Child>();
  child->owner = this;
  child->handle = next_++;
  child->pid = pid;
  child->pidfd = pidfd_open(pid, 0);
  if (child->pidfd < 0) {
    // Without a pidfd its exit could not be learned: end the fresh process at once.
    int err = errno;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return {0, std::strerror(err)};
  }
  child->source = g_unix_fd_add(
      child->pidfd, G_IO_IN,
      [](gint, GIOCondition, gpointer data) -> gboolean { return onExitReadable(data); },
      child.get());
  ProcessHandle handle = child->handle;
  children_.emplace(handle, std::move(child));
  return {handle, {}};
}

bool PosixProcesses::isRunning(ProcessHandle process) {
  auto it = children_.find(process);
  if (it == children_.end()) return false;
  // Asks the kernel now, as the main loop may not have seen the exit yet.
  reap(*it->second);
  return !it->second->reaped;
}

void PosixProcesses::terminate(ProcessHandle process) {
  auto it = children_.find(process);
  if (it == children_.end() || it->second->reaped) return;
  // The pidfd names this very process even if its id were reused, so the signal cannot stray.
  pidfd_send_signal(it->second->pidfd, SIGTERM, nullptr, 0);
}

void PosixProcesses::reap(Child& child) {
  if (child.reaped) return;
  int status = 0;
  pid_t r = waitpid(child.pid, &status, WNOHANG);
  // ECHILD means there is no status left to collect, so the child counts as ended.
  if (r == child.pid || (r < 0 && errno == ECHILD)) child.reaped = true;
}

int PosixProcesses::onExitReadable(void* data) {
  auto* child = static_cast<Child*>(data);
  PosixProcesses* self = child->owner;
  self->reap(*child);
  if (!child->reaped) return G_SOURCE_CONTINUE;
  child->source = 0;
  self->finish(child->handle);
  return G_SOURCE_REMOVE;
}

void PosixProcesses::finish(ProcessHandle handle) {
  auto it = children_.find(handle);
  close(it->second->pidfd);
  // Erased before the report, so `isRunning` already answers false inside `exited_`. This frees
  // the `Child`, which is why the handle is passed by value.
  children_.erase(it);
  exited_(handle);
}

}  // namespace kivo
