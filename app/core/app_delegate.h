// The app's spine: what it opens at launch, how an opened path becomes an in-page navigation or
// a new engine, the window's title, theme and notices to the page, the page's messages, and
// quitting. It answers the platform's events; everything runs on the main thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/engine_supervisor.h"
#include "core/update_port.h"
#include "platform/platform.h"

namespace kivo {

inline constexpr Size kWindowSize{1180, 820};
inline constexpr Size kWindowMinSize{640, 480};
inline constexpr std::string_view kWindowFrameKey = "tavlen-main";
inline constexpr std::string_view kAppTitle = "Kivo";

class AppDelegate : public PlatformEvents {
 public:
  AppDelegate(Platform& platform, UpdatePort& updater);

  void launched(const std::vector<std::string>& arguments) override;
  void openRequested(const std::vector<std::string>& paths) override;
  void scriptMessage(const std::string& json) override;
  void pageLoaded() override;
  void pageTitleChanged(const std::string& title) override;
  void windowResized() override;
  void fullScreenChanged(bool entered) override;
  void filesDropped(const std::vector<std::string>& paths) override;
  void webProcessCrashed() override;
  void processExited(ProcessHandle process) override;
  void closeRequested() override;
  void quitRequested() override;

  // Opens a path: a font is imported, a document below the served root is shown in the page,
  // anything else readable starts an engine for it.
  void load(const std::string& path);
  // The open panel: documents, folders, or both.
  void presentOpenPanel(bool files, bool folders);
  void applyWindowTheme(const std::optional<std::string>& theme);
  void sendTrafficLights();
  // Saves through the page, awaiting its promise, and tells `done` whether that succeeded.
  void saveThen(std::function<void(bool)> done);
  void sendVersion();
  // Page paths relative to the served root; nothing happens for one that leaves it.
  void reveal(const std::string& relative);
  void openInDefaultApp(const std::string& relative);
  // The last work before the process ends: keep the window frame, stop the engine, let the
  // updater install, end the event loop.
  void terminate();

  EngineSupervisor& engine() { return engine_; }

 private:
  void buildUserInterface();
  void makeWindow();

  Platform& platform_;
  UpdatePort& updater_;
  EngineSupervisor engine_;
  bool uiReady_ = false;
  bool pendingOpen_ = false;
  bool terminating_ = false;
};

}  // namespace kivo
