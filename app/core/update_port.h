// What the app's core asks of the self-update: the page's update messages, the menu's check,
// the report to the page and the install at quit. The default does nothing, so the app runs
// without self-update. Main thread only.
#pragma once

#include <functional>
#include <string>

namespace kivo {

class UpdatePort {
 public:
  virtual ~UpdatePort() = default;
  // Starts the schedule; `changed` runs after every change of the update state.
  virtual void start(std::function<void()> changed) { (void)changed; }
  virtual void check(bool userInitiated) { (void)userInitiated; }
  // Installs a staged update and relaunches; nothing when none is staged.
  virtual void installAndRelaunch() {}
  // Runs last at quit: starts the install of a staged update.
  virtual void installOnQuit() {}
  virtual bool enabled() const { return false; }
  virtual void setEnabled(bool on) { (void)on; }
  // The app's version and build as the page shows them: "1.2.0 (42)".
  virtual std::string version() const { return "? (?)"; }
  // "", "checking", "downloading", "ready:VERSION" or "failed:MESSAGE".
  virtual std::string stateText() const { return ""; }
};

}  // namespace kivo
