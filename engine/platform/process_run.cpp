#include "platform/process_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace tavlen {

namespace {

using clock_type = std::chrono::steady_clock;

constexpr size_t kReadBlock = 65536;
// How often quiet pipes are checked for a program that has ended.
constexpr int kExitCheckMs = 50;
// How long a converter cut off by the engine may take to end the programs it runs itself.
constexpr auto kConverterStopGrace = std::chrono::seconds(1);

// Signals the engine and the converter block, ignore or handle; the child starts with their
// default actions.
constexpr int kResetSignals[] = {SIGINT,  SIGTERM, SIGPIPE, SIGHUP, SIGQUIT,
                                 SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM};

// A descriptor closed when it goes.
struct fdGuard {
  int fd = -1;
  ~fdGuard() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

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

// Waits for the child to end without reaping it, until `until`; false when it has not.
bool awaitExit(pid_t pid, clock_type::time_point until) {
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (exited(pid)) return true;
    if (clock_type::now() >= until) return false;
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(20)) pause *= 2;
  }
}

// Ends the child's whole process group and reaps the child: helpers it started must not outlive
// the run. A child still running gets SIGTERM first when a grace is given, so that it can end
// helpers of its own that run in groups of their own and remove its working files; whatever is
// left after the grace is killed. The child is not reaped until the end, so its process group id
// cannot have been reused.
int endGroup(pid_t pid, std::chrono::milliseconds grace) {
  if (grace.count() > 0 && !exited(pid)) {
    ::kill(-pid, SIGTERM);
    awaitExit(pid, clock_type::now() + grace);
  }
  ::kill(-pid, SIGKILL);
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  return st;
}

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return fd >= 0 && ::poll(&p, 1, 0) > 0;
}

std::vector<char*> cStrings(const std::vector<std::string>& v) {
  std::vector<char*> out;
  out.reserve(v.size() + 1);
  for (const std::string& s : v) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// Appends what one read gives, keeping at most `keep` bytes in `into`; false at the end of the
// pipe.
bool drain(int fd, std::string& into, size_t keep, char* buf) {
  for (;;) {
    ssize_t n = ::read(fd, buf, kReadBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    const size_t room = into.size() < keep ? keep - into.size() : 0;
    into.append(buf, std::min(room, static_cast<size_t>(n)));
    return true;
  }
}

}  // namespace

result<runOutput> runProgram(const runRequest& req) {
  if (req.argv.empty()) return status::failure(errorCode::badInput, "no program to run");
  const std::string& program = req.argv.front();
  if (readable(req.stopFd))
    return status::failure(errorCode::io, program + ": stopped before it started");
  int pipes[2];
  if (::pipe2(pipes, O_CLOEXEC) != 0) return status::fromErrno("pipe", errno);
  fdGuard outRead{pipes[0]}, outWrite{pipes[1]};
  fdGuard errRead, errWrite;
  if (req.errorKeep > 0) {
    if (::pipe2(pipes, O_CLOEXEC) != 0) return status::fromErrno("pipe", errno);
    errRead.fd = pipes[0];
    errWrite.fd = pipes[1];
  }
  // The child reports a failed exec here; a successful one closes it.
  if (::pipe2(pipes, O_CLOEXEC) != 0) return status::fromErrno("pipe", errno);
  fdGuard execRead{pipes[0]}, execWrite{pipes[1]};
  fdGuard devNull{::open("/dev/null", O_RDWR | O_CLOEXEC)};
  if (devNull.fd < 0) return status::fromErrno("/dev/null", errno);

  std::vector<char*> argv = cStrings(req.argv);
  std::vector<char*> env = req.env ? cStrings(*req.env) : std::vector<char*>{};
  char** envp = req.env ? env.data() : environ;

  // All signals stay blocked across the fork, so that none reaches one of this process's handlers
  // in the child before the child has reset them.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls until exec.
    ::setpgid(0, 0);
#ifdef __linux__
    // Should the caller be killed outright, its program goes with it.
    ::prctl(PR_SET_PDEATHSIG, req.parentDeathSignal);
    if (::getppid() != parent) ::_exit(127);
#endif
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig : kResetSignals) ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::dup2(devNull.fd, 0);
    ::dup2(outWrite.fd, 1);
    ::dup2(errWrite.fd >= 0 ? errWrite.fd : devNull.fd, 2);
    bool confined = req.confinement < 0;
#ifdef __linux__
    confined = confined || (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                            ::syscall(SYS_landlock_restrict_self, req.confinement, 0) == 0);
#else
    errno = ENOSYS;
#endif
    if (confined) ::execve(argv[0], argv.data(), envp);
    const int e = errno;
    [[maybe_unused]] ssize_t n = ::write(execWrite.fd, &e, sizeof e);
    ::_exit(127);
  }
  const int forkErrno = errno;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (pid < 0) return status::fromErrno("start " + program, forkErrno);
  ::setpgid(pid, pid);  // also here, so the group exists whichever side runs first
  outWrite.reset();
  errWrite.reset();
  execWrite.reset();
  int execErrno = 0;
  ssize_t got;
  while ((got = ::read(execRead.fd, &execErrno, sizeof execErrno)) < 0 && errno == EINTR) {
  }
  if (got == static_cast<ssize_t>(sizeof execErrno)) {
    endGroup(pid, std::chrono::milliseconds(0));
    return status::fromErrno("start " + program, execErrno);
  }

  runOutput res;
  status failure;
  char buf[kReadBlock];
  bool outOpen = true, errOpen = errRead.fd >= 0;
  bool ended = false;  // the program has ended; what it wrote is still to be read
  while (outOpen || errOpen) {
    pollfd fds[3] = {{outOpen ? outRead.fd : -1, POLLIN, 0},
                     {errOpen ? errRead.fd : -1, POLLIN, 0},
                     {req.stopFd, POLLIN, 0}};
    int ready = ::poll(fds, 3, ended ? 0 : std::min(remainingMs(req.until), kExitCheckMs));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      failure = status::fromErrno("poll", errno);
      break;
    }
    if (fds[2].revents) {
      failure = status::failure(errorCode::io, program + ": stopped");
      break;
    }
    if (ready == 0) {
      // A helper that inherited a pipe may keep it open after the program ended: once the
      // program has ended and nothing more is waiting in the pipes, the output is complete.
      if (ended) break;
      if (clock_type::now() >= req.until) {
        failure = status::failure(errorCode::tooLarge, program + ": killed after the time limit");
        break;
      }
      // The program may have written its last output just after the wait ended.
      ended = exited(pid);
      continue;
    }
    if (fds[0].revents) outOpen = drain(outRead.fd, res.out, req.outputLimit + 1, buf);
    if (fds[1].revents) errOpen = drain(errRead.fd, res.err, req.errorKeep, buf);
    if (res.out.size() > req.outputLimit) {
      failure = status::failure(errorCode::tooLarge, program + ": output over the limit");
      break;
    }
  }
  outRead.reset();
  errRead.reset();

  if (failure.ok() && !awaitExit(pid, req.until))
    failure = status::failure(errorCode::tooLarge, program + ": killed after the time limit");
  const int st = endGroup(pid, failure.ok() ? std::chrono::milliseconds(0) : req.stopGrace);
  if (!failure.ok()) return failure;
  if (WIFSIGNALED(st)) {
    res.signal = WTERMSIG(st);
  } else {
    res.exitStatus = WEXITSTATUS(st);
  }
  return res;
}

result<std::string> runCaptured(const std::string& program, const std::vector<std::string>& args,
                                const runLimits& limits) {
  runRequest req;
  req.argv.push_back(program);
  req.argv.insert(req.argv.end(), args.begin(), args.end());
  req.until = clock_type::now() + limits.deadline;
  req.outputLimit = limits.outputLimit;
  req.stopGrace = kConverterStopGrace;
  req.parentDeathSignal = SIGTERM;
  auto run = runProgram(req);
  if (!run.ok())
    return run.code() == errorCode::tooLarge ? run.error()
                                             : status::failure(errorCode::io, run.message());
  runOutput& r = run.value();
  if (r.signal != 0)
    return status::failure(errorCode::io,
                           program + ": killed by signal " + std::to_string(r.signal));
  if (r.exitStatus != 0)
    return status::failure(errorCode::badInput,
                           program + ": exit status " + std::to_string(r.exitStatus));
  return std::move(r.out);
}

}  // namespace tavlen
