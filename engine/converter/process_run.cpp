/*
 * Forks a helper and drains its output and error pipes in one poll loop, which a signal handler
 * can wake through a pipe of its own. installTerminationHandlers sets up that pipe; onTerminate
 * sets a flag and writes a byte, and runGrouped tests the flag before starting and while waiting.
 * Once the child exists, success and failure alike end in killAndReap, so neither the group nor a
 * zombie is left behind.
 */
#include "converter/process_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// The byte written here is not read back, so after a signal the read end stays readable and later
// polls return at once. While it is -1, poll ignores the entry.
int gSignalPipe[2] = {-1, -1};
// Set but not cleared: after one termination signal every later runGrouped call is refused.
volatile sig_atomic_t gTerminated = 0;

// Keeps to async-signal-safe work and restores errno, which the interrupted code may be about to
// read. The flag is set before the write, so whoever the byte wakes finds it set.
void onTerminate(int) {
  int saved = errno;
  gTerminated = 1;
  char c = 1;
  [[maybe_unused]] ssize_t n = ::write(gSignalPipe[1], &c, 1);
  errno = saved;
}

// Owns a descriptor; closed when it goes.
struct fdGuard {
  int fd = -1;
  ~fdGuard() {
    if (fd >= 0) ::close(fd);
  }
};

// The pointers borrow from `v`, which must stay alive and unchanged until execve; the closing null
// is what execve needs to find the end.
std::vector<char*> cStrings(const std::vector<std::string>& v) {
  std::vector<char*> out;
  for (const std::string& s : v) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// Kills the group and reaps the leader; the group is killed before the leader is reaped so
// its id cannot have been reused.
int killAndReap(pid_t pid) {
  ::kill(-pid, SIGKILL);
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  // A death by signal maps above 128, for example 137 for SIGKILL (9).
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// Reads what is available; false at end of file or on an error.
bool drain(int fd, std::string& into, size_t keep) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      // Bytes beyond `keep` are read and dropped, so the helper does not block on a full pipe.
      // With keep 65536 and 60000 bytes held, a read of 10000 adds 5536.
      size_t room = into.size() < keep ? keep - into.size() : 0;
      into.append(buf, std::min(room, static_cast<size_t>(n)));
      // A short read means the pipe is probably empty; if not, the next poll reports it again.
      if (static_cast<size_t>(n) < sizeof buf) return true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;
  }
}

}  // namespace

void installTerminationHandlers() {
  if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction sa {};
  sa.sa_handler = onTerminate;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

bool terminationRequested() { return gTerminated != 0; }

result<processOutput> runGrouped(const std::vector<std::string>& argv,
                                 const std::vector<std::string>& env,
                                 std::chrono::steady_clock::time_point deadline,
                                 size_t outLimit) {
  if (terminationRequested()) return status::failure("terminated");
  int outPipe[2], errPipe[2];
  // Close-on-exec keeps these descriptors out of the helper; the dup2 copies at 0, 1 and 2 do not
  // inherit the flag.
  if (::pipe2(outPipe, O_CLOEXEC) != 0) return status::failure(std::strerror(errno));
  fdGuard outRead{outPipe[0]}, outWrite{outPipe[1]};
  if (::pipe2(errPipe, O_CLOEXEC) != 0) return status::failure(std::strerror(errno));
  fdGuard errRead{errPipe[0]}, errWrite{errPipe[1]};
  int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (devNull < 0) return status::failure(std::strerror(errno));
  fdGuard nullGuard{devNull};

  // Built before the fork, because allocating memory in the child is not async-signal-safe.
  std::vector<char*> cargv = cStrings(argv), cenv = cStrings(env);
  pid_t parent = ::getpid();
  // Parent and child both call setpgid, so the group exists whichever runs first and killAndReap
  // can address it.
  pid_t pid = ::fork();
  if (pid < 0) return status::failure(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    // Only async-signal-safe calls until exec.
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died before prctl took effect would send no death signal; the changed parent
    // id reveals that.
    if (::getppid() != parent) ::_exit(127);
    // An ignored SIGPIPE would survive exec, and until exec the inherited handler would write into
    // the pipe shared with the parent.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) ::sigaction(sig, &dfl, nullptr);
    ::dup2(devNull, 0);
    ::dup2(outPipe[1], 1);
    ::dup2(errPipe[1], 2);
    ::execve(cargv[0], cargv.data(), cenv.data());
    ::_exit(127);
  }
  ::setpgid(pid, pid);
  ::close(outWrite.fd);
  // With a write end still open here the reads would never see end of file. The -1 stops the guard
  // from closing the number twice.
  outWrite.fd = -1;
  ::close(errWrite.fd);
  errWrite.fd = -1;
  ::fcntl(outRead.fd, F_SETFL, O_NONBLOCK);
  ::fcntl(errRead.fd, F_SETFL, O_NONBLOCK);

  processOutput res;
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    // Rounds down, so less than one millisecond left counts as timed out.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      killAndReap(pid);
      return status::failure("timed out");
    }
    pollfd fds[3] = {{outOpen ? outRead.fd : -1, POLLIN, 0},
                     {errOpen ? errRead.fd : -1, POLLIN, 0},
                     {gSignalPipe[0], POLLIN, 0}};
    int n = ::poll(fds, 3, static_cast<int>(left.count()));
    if (n < 0 && errno != EINTR) {
      killAndReap(pid);
      return status::failure(std::string("poll: ") + std::strerror(errno));
    }
    if (terminationRequested()) {
      killAndReap(pid);
      return status::failure("terminated");
    }
    if (n <= 0) continue;
    // One byte over the limit is kept to tell "full" from "too much": with a limit of 100, 100
    // bytes pass and 101 fail. Any event leads to drain, since a hang-up may come without POLLIN.
    if (fds[0].revents) outOpen = drain(outRead.fd, res.out, outLimit + 1);
    if (fds[1].revents) errOpen = drain(errRead.fd, res.err, kErrKeepBytes);
    if (res.out.size() > outLimit) {
      killAndReap(pid);
      return status::failure("output larger than " + std::to_string(outLimit) + " bytes");
    }
  }

  // Both pipes are closed: wait for the leader to exit, still bounded by the deadline.
  for (;;) {
    siginfo_t info{};
    // WNOWAIT leaves the exited leader unreaped, so its id stays taken until the group has been
    // killed.
    if (::waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) break;
    if (terminationRequested() || std::chrono::steady_clock::now() >= deadline) {
      killAndReap(pid);
      return status::failure(terminationRequested() ? "terminated" : "timed out");
    }
    ::usleep(5000);
  }
  // The leader has already exited, so the kill reaches only leftover members of its group and the
  // leader's own status is kept.
  res.exitStatus = killAndReap(pid);
  return res;
}
