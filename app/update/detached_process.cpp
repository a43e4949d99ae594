#include "update/detached_process.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

extern char** environ;

namespace kivo {
namespace {

constexpr int kMaxDescriptorSweep = 65536;  // where close_range is missing

// Everything from here to exec runs in forked children of a threaded process, so it uses only
// async-signal-safe calls.
[[noreturn]] void execShell(char* const argv[], int reportFd) {
  int report = ::fcntl(reportFd, F_DUPFD_CLOEXEC, 10);
  int devNull = ::open("/dev/null", O_RDWR);
  if (devNull >= 0) {
    ::dup2(devNull, 0);
    ::dup2(devNull, 1);
    ::dup2(devNull, 2);
  }
  ::dup2(report, 3);
  ::fcntl(3, F_SETFD, FD_CLOEXEC);
  if (::syscall(SYS_close_range, 4u, ~0u, 0u) != 0) {
    for (int fd = 4; fd < kMaxDescriptorSweep; ++fd) ::close(fd);
  }
  // The app's signal handling must not carry over into the script.
  struct sigaction standard = {};
  standard.sa_handler = SIG_DFL;
  for (int signal : {SIGCHLD, SIGPIPE, SIGHUP, SIGINT, SIGTERM, SIGQUIT}) {
    ::sigaction(signal, &standard, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve("/bin/sh", argv, environ);
  int error = errno;
  (void)!::write(3, &error, sizeof error);
  ::_exit(127);
}

}  // namespace

bool DetachedShell::runDetached(const std::string& script, const std::vector<std::string>& args) {
  std::vector<std::string> words{"sh", "-c", script, "sh"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  pid_t child = ::fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  if (child == 0) {
    // The middle process starts the session and leaves at once, so the shell is adopted by
    // the system and never becomes the app's unreaped child.
    ::setsid();
    pid_t shell = ::fork();
    if (shell == 0) execShell(argv.data(), report[1]);
    if (shell < 0) {
      int error = errno;
      (void)!::write(report[1], &error, sizeof error);
    }
    ::_exit(0);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  return n == 0;
}

}  // namespace kivo
