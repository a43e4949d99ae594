#include "platform/browser_opener.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace {
#ifdef __APPLE__
constexpr const char* kOpener = "open";
#else
constexpr const char* kOpener = "xdg-open";
#endif
constexpr auto kDelay = std::chrono::milliseconds(300);
}  // namespace

void openBrowserLater(std::string url) {
  std::thread([url = std::move(url)] {
    std::this_thread::sleep_for(kDelay);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The engine blocks its termination signals; the opener must start with none blocked.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    const char* argv[] = {kOpener, url.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, kOpener, &actions, &attr, const_cast<char**>(argv), environ) == 0)
      waitpid(pid, nullptr, 0);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
  }).detach();
}
