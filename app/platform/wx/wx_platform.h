// The platform for the core on wxWidgets 3.2 with WebKitGTK: it owns the window, the web view
// and the desktop services, and turns their events into PlatformEvents. Created on the main
// thread once the toolkit is up; main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/platform.h"

namespace kivo {

class AppMenus;
class DesktopWorkspace;
class DnDWindow;
class GlibTimers;
class GtkAlerts;
class MenuKeys;
class PosixFiles;
class PosixProcesses;
class QuitSignals;
class ReaderWebView;
class StateLog;

class WxPlatform final : public Platform {
 public:
  WxPlatform();
  ~WxPlatform() override;

  // Where events go; none (the default) drops them.
  void setEvents(PlatformEvents* events) { events_ = events; }
  // Gives the window its menu bar, once, before it is shown; chosen items go to the events.
  void installMenus(const std::vector<Menu>& menus);

  Processes& processes() override;
  Timers& timers() override;
  Files& files() override;
  Settings& settings() override;
  Alerts& alerts() override;
  Window& window() override;
  WebView& webView() override;
  Workspace& workspace() override;

  int processId() override;
  std::string temporaryDirectory() override;
  std::string homeDirectory() override;
  std::string executableDirectory() override;
  bool prefersDark() override;
  void log(const std::string& line) override;
  std::chrono::steady_clock::time_point now() override;
  void sleep(std::chrono::microseconds duration) override;
  void exit() override;

 private:
  PlatformEvents* events_ = nullptr;
  std::unique_ptr<StateLog> log_;
  std::unique_ptr<Settings> settings_;
  std::unique_ptr<PosixProcesses> processes_;
  std::unique_ptr<GlibTimers> timers_;
  std::unique_ptr<PosixFiles> files_;
  DnDWindow* window_;  // owned by wx, destroyed by this platform
  std::unique_ptr<ReaderWebView> webView_;
  std::unique_ptr<GtkAlerts> alerts_;
  std::unique_ptr<DesktopWorkspace> workspace_;
  std::unique_ptr<QuitSignals> quitSignals_;
  std::unique_ptr<AppMenus> menus_;
  std::unique_ptr<MenuKeys> menuKeys_;
};

}  // namespace kivo
