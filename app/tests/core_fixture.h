// The app's core on a fake platform, with helpers that drive an engine through its start.
#pragma once

#include <gtest/gtest.h>

#include "core/app_delegate.h"
#include "fake_platform.h"

namespace kivo::testing {

// Records requests by name, in order, and installs nothing. The queries enabled(), version() and
// stateText() leave no record.
class RecordingUpdates : public UpdatePort {
 public:
  void start(std::function<void()> changed) override {
    calls.push_back("start");
    onChange = std::move(changed);
  }
  void check(bool userInitiated) override {
    calls.push_back(userInitiated ? "check:user" : "check");
  }
  void installAndRelaunch() override { calls.push_back("installAndRelaunch"); }
  void installOnQuit() override {
    calls.push_back("installOnQuit");
    // An unset hook is skipped, as calling an empty std::function throws. The call is recorded
    // before the hook runs.
    if (onInstallOnQuit) onInstallOnQuit();
  }
  bool enabled() const override { return on; }
  void setEnabled(bool value) override {
    calls.push_back(value ? "enable" : "disable");
    on = value;
  }
  std::string version() const override { return "1.2.0 (42)"; }
  std::string stateText() const override { return "ready:1.3/\"x\""; }

  std::vector<std::string> calls;
  std::function<void()> onChange;
  std::function<void()> onInstallOnQuit;
  bool on = true;
};

class CoreTest : public ::testing::Test {
 protected:
  // The body runs after the members are built, so the app is constructed before these files exist.
  // It is not launched here.
  CoreTest() {
    platform.filesFake.addFile(kEnginePath);
    platform.filesFake.addDirectory("/r");
    platform.filesFake.addFile("/r/a.md", "# a");
  }

  // The page's URL appears in the URL file and the next poll tick reads it.
  void engineWritesURL(const std::string& url = "http://127.0.0.1:8642/") {
    platform.filesFake.addFile(kUrlFile, url + "\n");
    // A timer must already be active to read the file, so a load has to come first.
    platform.timersFake.fireAll();
  }

  ProcessHandle currentProcess() const { return platform.processesFake.lastHandle; }

  std::vector<std::string> alertTexts() const {
    std::vector<std::string> texts;
    for (const auto& a : platform.alertsFake.shown) texts.push_back(a.text);
    return texts;
  }

  FakePlatform platform;
  RecordingUpdates updates;
  // Built from the two members above, so it must stay below them; it is then also destroyed before
  // them.
  AppDelegate app{platform, updates};
};

}  // namespace kivo::testing
