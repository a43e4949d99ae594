#include "platform/process_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace {

using clock_type = std::chrono::steady_clock;

constexpr size_t kReadBlock = 65536;
// How often a quiet pipe is checked for a program that has ended.
constexpr int kExitCheckMs = 50;
// How long a program asked to stop may take before its group is killed.
constexpr auto kStopGrace = std::chrono::seconds(1);

// Signals the engine blocks or ignores; the child starts with their default actions.
constexpr int kResetSignals[] = {SIGINT,  SIGTERM, SIGPIPE, SIGHUP, SIGQUIT,
                                 SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM};

int remainingMs(clock_type::time_point until) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - clock_type::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Whether the child has ended, without reaping it (so its process group stays reserved).
bool exited(pid_t pid) {
  siginfo_t info{};
  int rc;
  while ((rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT)) != 0 &&
         errno == EINTR) {
  }
  return rc != 0 || info.si_pid == pid;  // an error means nothing is left to wait for
}

// Waits for the child to end without reaping it, until the deadline; false on the deadline.
bool awaitExit(pid_t pid, clock_type::time_point until) {
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (exited(pid)) return true;
    if (clock_type::now() >= until) return false;
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(20)) pause *= 2;
  }
}

// Ends the child's whole process group and reaps the child: helpers it started must not
// outlive the run. A child still running is asked to stop first, so that it can end helpers
// of its own that run in groups of their own (the converter's word processor does) and remove
// its working files; whatever is left after the grace period is killed. The child is not
// reaped until the end, so its process group id cannot have been reused.
int endGroup(pid_t pid) {
  if (!exited(pid)) {
    ::kill(-pid, SIGTERM);
    awaitExit(pid, clock_type::now() + kStopGrace);
  }
  ::kill(-pid, SIGKILL);
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  return st;
}

}  // namespace

result<std::string> runCaptured(const std::string& program, const std::vector<std::string>& args,
                                const runLimits& limits) {
  const auto until = clock_type::now() + limits.deadline;
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0)
    return status::failure(std::string("pipe: ") + std::strerror(errno));

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : kResetSignals) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    return status::failure("start " + program + ": " + std::strerror(rc));
  }

  std::string collected;
  std::string failure;
  char buf[kReadBlock];
  for (;;) {
    pollfd p{out[0], POLLIN, 0};
    int ready = ::poll(&p, 1, std::min(remainingMs(until), kExitCheckMs));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      if (clock_type::now() >= until) {
        failure = program + ": killed after the time limit";
        break;
      }
      // A helper that inherited the pipe may keep it open after the program ended.
      if (exited(pid)) break;
      continue;
    }
    ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    if (collected.size() + static_cast<size_t>(n) > limits.outputLimit) {
      failure = program + ": output over the limit";
      break;
    }
    collected.append(buf, static_cast<size_t>(n));
  }
  ::close(out[0]);

  if (failure.empty() && !awaitExit(pid, until))
    failure = program + ": killed after the time limit";
  const int st = endGroup(pid);
  if (!failure.empty()) return status::failure(failure);
  if (WIFSIGNALED(st))
    return status::failure(program + ": killed by signal " + std::to_string(WTERMSIG(st)));
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0)
    return status::failure(program + ": exit status " + std::to_string(WEXITSTATUS(st)));
  return collected;
}
