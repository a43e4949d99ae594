/*
 * Runs one engine at a time as a child process and learns its address through a file. launch stops
 * the old engine, starts the new one and sets a repeating timer, whose ticks read the file until
 * it holds a usable URL and then load the page. User starts and restarts after an exit share
 * launch; only the count of restarts is handled differently. server_ holds the current engine's
 * handle, or 0 when there is none.
 */
#include "core/engine_supervisor.h"

#include "core/alert.h"
#include "core/alert_texts.h"
#include "core/engine_launch.h"
#include "core/extensions.h"
#include "core/path_text.h"
#include "core/recent.h"

namespace kivo {

EngineSupervisor::EngineSupervisor(Platform& platform) : platform_(platform) {}

// The timer's callback holds this object's address, so it must not outlast it. The engine is not
// stopped here; the delegate does that in terminate.
EngineSupervisor::~EngineSupervisor() { cancelPoll(); }

void EngineSupervisor::start(const std::string& path, bool isDirectory) {
  restartAttempts_ = 0;
  launch(path, isDirectory);
}

void EngineSupervisor::launch(const std::string& path, bool isDirectory) {
  // Each engine is given the same port, so the old one is asked to leave before the new one
  // starts.
  stop();
  cancelPoll();

  const std::string engine = platform_.executableDirectory() + "/" + std::string(kEngineExecutable);
  if (platform_.files().kind(engine) != FileKind::file) {
    alert(platform_, kEngineMissing);
    return;
  }

  const std::string urlFile = urlFilePath(platform_.temporaryDirectory(), platform_.processId());
  // The name depends only on this app's process id, so each launch reuses it. A file left behind
  // would pass for the new engine's answer on the first tick.
  platform_.files().remove(urlFile);

  ProcessSpec spec;
  spec.executable = engine;
  spec.arguments = engineArguments(path, urlFile, kEnginePort, platform_.processId());
  // The log's folder does not exist on a fresh desktop; without it the engine would log nowhere.
  // A log that cannot be made leaves standard error inherited.
  const std::string home = platform_.homeDirectory();
  platform_.files().makeDirectories(logDirectory(home));
  spec.stderrPath = logPath(home);

  const ProcessStart started = platform_.processes().start(spec);
  if (started.handle == 0) {
    alert(platform_,
          std::string(kLaunchFailedBefore) + started.error + std::string(kLaunchFailedAfter));
    return;
  }
  server_ = started.handle;
  serverPath_ = path;
  rootPath_ = isDirectory ? path : parentPath(path);
  noteRecent(platform_, path);

  // The count lives in the callback, so each launch starts again from 0.
  pollTimer_ = platform_.timers().start(
      kPollInterval, true, [this, urlFile, ticks = 0]() mutable { pollTick(ticks, urlFile); });
}

void EngineSupervisor::pollTick(int& ticks, const std::string& urlFile) {
  ++ticks;
  if (const auto text = platform_.files().readSmall(urlFile, kUrlFileLimit)) {
    if (const auto url = engineURLFromFile(*text)) {
      cancelPoll();
      platform_.files().remove(urlFile);
      serverURL_ = *url;
      platform_.webView().load(*url);
      return;
    }
  }
  // At 50 ms a tick, tick 201 gives up after about 10 seconds. The file is read first, so a URL
  // found on that last tick still counts.
  if (ticks > kPollLimit) {
    cancelPoll();
    alert(platform_, kStartTimedOut);
  }
}

void EngineSupervisor::cancelPoll() {
  if (pollTimer_) platform_.timers().cancel(*pollTimer_);
  pollTimer_.reset();
}

void EngineSupervisor::stop() {
  const ProcessHandle process = server_;
  // Cleared before the engine is asked to end, so that processExited does not take this exit for a
  // crash and restart it.
  server_ = 0;
  if (process == 0 || !platform_.processes().isRunning(process)) return;
  platform_.processes().terminate(process);
  const auto asked = platform_.now();
  // Blocks the calling thread in steps of 20 ms, about 75 of them at most, and goes on without the
  // engine's exit after that.
  while (platform_.processes().isRunning(process) && platform_.now() - asked < kStopGrace) {
    platform_.sleep(kStopStep);
  }
}

void EngineSupervisor::processExited(ProcessHandle process) {
  if (process == 0 || process != server_) return;
  server_ = 0;
  // Exits 1 to 3 lead to a restart; the fourth shows the alert and leaves no engine until the next
  // start.
  if (++restartAttempts_ > kRestartLimit) {
    alert(platform_, kTooManyExits);
    return;
  }
  platform_.log("tavlen: engine exited (attempt " + std::to_string(restartAttempts_) +
                "), restarting");
  const int attempts = restartAttempts_;
  const std::string path = serverPath_;
  // A bundle is a directory on disk but is opened as a document: /a/notes.rtfd is served from /a,
  // while the plain folder /a/docs is its own root.
  const bool isDirectory = platform_.files().kind(path) == FileKind::directory &&
                           !contains(kBundleExtensions, lowerExtension(path));
  launch(path, isDirectory);
  restartAttempts_ = attempts;
}

bool EngineSupervisor::running() {
  // The handle stays set until the exit is reported, so the platform is asked as well.
  return server_ != 0 && platform_.processes().isRunning(server_);
}

}  // namespace kivo
