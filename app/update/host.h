// What the updater needs from the app around it, as small interfaces: the main thread and its
// timers, alerts, the stored preference, the running system, quitting and detached processes.
// The wxWidgets app implements them; tests use fakes. Called on the main thread unless noted.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "update/version_rule.h"

namespace kivo {

class RepeatingTimer {
 public:
  virtual ~RepeatingTimer() = default;  // destroying it stops it
};

class MainThread {
 public:
  virtual ~MainThread() = default;
  // Runs `task` on the main thread soon; callable from any thread.
  virtual void post(std::function<void()> task) = 0;
  // Runs `task` once on the main thread after `delay`.
  virtual void postAfter(std::chrono::milliseconds delay, std::function<void()> task) = 0;
  virtual std::unique_ptr<RepeatingTimer> repeat(std::chrono::seconds interval,
                                                 std::function<void()> tick) = 0;
};

class UpdateAlerts {
 public:
  virtual ~UpdateAlerts() = default;
  // A modal alert titled "Kivo" with one default button.
  virtual void inform(const std::string& message, const std::string& informative) = 0;
  // A modal alert with these buttons, the first the default; the index of the chosen one.
  virtual int ask(const std::string& message, const std::string& informative,
                  const std::vector<std::string>& buttons) = 0;
};

class UpdatePreference {
 public:
  virtual ~UpdatePreference() = default;
  // The stored "autoUpdate" setting; none when absent or not a Boolean.
  virtual std::optional<bool> autoUpdate() = 0;
  virtual void setAutoUpdate(bool on) = 0;
};

class AppControl {
 public:
  virtual ~AppControl() = default;
  // Whether the running system is at least `version` (a release's minSystem).
  virtual bool systemAtLeast(const SystemVersion& version) = 0;
  // Quits through the normal termination path, which may still be cancelled.
  virtual void terminate() = 0;
};

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // Starts "/bin/sh -c script sh args..." so that it outlives the app; true when started.
  virtual bool runDetached(const std::string& script, const std::vector<std::string>& args) = 0;
};

}  // namespace kivo
