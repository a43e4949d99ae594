/*
 * Spawns the opener from a detached thread and reaps it there, so the caller neither waits nor
 * learns of a failure.
 */
#include "platform/browser_opener.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace tavlen {

namespace {
#ifdef __APPLE__
constexpr const char* kOpener = "open";
#else
constexpr const char* kOpener = "xdg-open";
#endif
constexpr auto kDelay = std::chrono::milliseconds(300);
}  // namespace

void openBrowserLater(std::string url) {
  // The thread owns its copy of the URL, since it outlives this call.
  std::thread([url = std::move(url)] {
    std::this_thread::sleep_for(kDelay);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output and error go to /dev/null in the child only, keeping the opener's messages
    // out of the engine's own streams.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The engine blocks its termination signals and ignores SIGPIPE; the opener starts with
    // no signal blocked and SIGPIPE at its default.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, pipe;
    sigemptyset(&none);
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &pipe);
    // Without these flags the mask and the default set stored above would be ignored.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const char* argv[] = {kOpener, url.c_str(), nullptr};
    pid_t pid = 0;
    // The name is looked up in PATH; pid is meaningful only on a zero return, and the wait keeps
    // the ended opener from staying a zombie.
    if (posix_spawnp(&pid, kOpener, &actions, &attr, const_cast<char**>(argv), environ) == 0)
      waitpid(pid, nullptr, 0);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
  }).detach();
}

}  // namespace tavlen
