// The updater's ports over the app's Platform: the main loop (its timers, and a post that works
// from any thread), alerts and the restart question, the "autoUpdate" setting and quitting.
// Created and used on the main thread, except MainThread::post.
#pragma once

#include <functional>

#include "platform/platform.h"
#include "update/host.h"

namespace kivo {

class PlatformMainThread final : public MainThread {
 public:
  explicit PlatformMainThread(Timers& timers) : timers_(timers) {}
  // Through GLib's default main context, which wx's GTK loop runs.
  void post(std::function<void()> task) override;
  void postAfter(std::chrono::milliseconds delay, std::function<void()> task) override;
  std::unique_ptr<RepeatingTimer> repeat(std::chrono::seconds interval,
                                         std::function<void()> tick) override;

 private:
  Timers& timers_;
};

class PlatformUpdateAlerts final : public UpdateAlerts {
 public:
  explicit PlatformUpdateAlerts(Alerts& alerts) : alerts_(alerts) {}
  void inform(const std::string& message, const std::string& informative) override;
  // A GTK dialog with these buttons, application-modal, the first one the default.
  int ask(const std::string& message, const std::string& informative,
          const std::vector<std::string>& buttons) override;

 private:
  Alerts& alerts_;
};

class SettingsPreference final : public UpdatePreference {
 public:
  explicit SettingsPreference(Settings& settings) : settings_(settings) {}
  std::optional<bool> autoUpdate() override;
  void setAutoUpdate(bool on) override;

 private:
  Settings& settings_;
};

class DesktopAppControl final : public AppControl {
 public:
  explicit DesktopAppControl(std::function<void()> quit) : quit_(std::move(quit)) {}
  // A release's minSystem names a macOS version; it says nothing about this system.
  bool systemAtLeast(const SystemVersion&) override { return true; }
  void terminate() override { quit_(); }

 private:
  std::function<void()> quit_;
};

}  // namespace kivo
