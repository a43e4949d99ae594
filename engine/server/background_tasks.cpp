#include "server/background_tasks.h"

#include <malloc.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "base/process_exit.h"
#include "server/http_server.h"

namespace tavlen {

namespace {
constexpr auto kParentInterval = std::chrono::seconds(2);
constexpr auto kReleaseInterval = std::chrono::seconds(30);

sigset_t terminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}
}  // namespace

void blockTerminationSignals() {
  sigset_t set = terminationSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

void startShutdownTask() {
  std::thread([] {
    sigset_t set = terminationSignals();
    int sig = 0;
    while (sigwait(&set, &sig) != 0) {
    }
    shutdownServer();
  }).detach();
}

void startParentWatch(long long pid) {
  std::thread([pid] {
    for (;;) {
      std::this_thread::sleep_for(kParentInterval);
      if (::kill(static_cast<pid_t>(pid), 0) != 0) endProcess(0);
    }
  }).detach();
}

void startMemoryRelease() {
  // Few arenas: each connection thread would otherwise keep a heap of its own. The buffers of
  // whole-document answers (up to twice 8 MiB) come from the heap and stay there between
  // requests, until the periodic release below returns them: fresh pages for each answer cost
  // it more in page faults than reading and encoding the text.
  mallopt(M_ARENA_MAX, 2);
  mallopt(M_TRIM_THRESHOLD, 32 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  std::thread([] {
    for (;;) {
      std::this_thread::sleep_for(kReleaseInterval);
      malloc_trim(0);
    }
  }).detach();
}

}  // namespace tavlen
