/*
 * Turns signals into a readable descriptor: the handler writes one byte to a pipe that is
 * non-blocking, so a full pipe cannot hang it.
 */
#include "converter/termination.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace tavlen {

namespace {

int gSignalPipe[2] = {-1, -1};

void onTerminate(int) {
  // write may change errno, which the interrupted code may be about to read.
  const int saved = errno;
  char c = 1;
  [[maybe_unused]] ssize_t n = ::write(gSignalPipe[1], &c, 1);
  errno = saved;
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

int terminationFd() { return gSignalPipe[0]; }

}  // namespace tavlen
