#include "platform/wx/wx_platform.h"

#include <gtk/gtk.h>
#include <pwd.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/settings.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/settings_file.h"
#include "platform/wx/desktop_workspace.h"
#include "platform/wx/dnd_window.h"
#include "platform/wx/glib_timers.h"
#include "platform/wx/gtk_alerts.h"
#include "platform/wx/posix_files.h"
#include "platform/wx/posix_processes.h"
#include "platform/wx/quit_signals.h"
#include "platform/wx/reader_web_view.h"
#include "platform/wx/state_log.h"

namespace kivo {

WxPlatform::WxPlatform()
    : log_(StateLog::fromEnvironment()),
      settings_(std::make_unique<SettingsFile>(
          settingsFilePath(std::getenv("XDG_CONFIG_HOME"), homeDirectory()))) {
  processes_ = std::make_unique<PosixProcesses>([this](ProcessHandle p) {
    if (events_) events_->processExited(p);
  });
  timers_ = std::make_unique<GlibTimers>();
  files_ = std::make_unique<PosixFiles>();

  window_ = new DnDWindow(log_.get());
  window_->setListener({
      [this] {
        if (events_) events_->windowResized();
      },
      [this](bool entered) {
        if (events_) events_->fullScreenChanged(entered);
      },
      [this] {
        if (events_) events_->closeRequested();
      },
  });
  webView_ = std::make_unique<ReaderWebView>(window_,
                                             ReaderWebView::Listener{
                                                 [this](const std::string& json) {
                                                   if (events_) events_->scriptMessage(json);
                                                 },
                                                 [this] {
                                                   if (events_) events_->pageLoaded();
                                                 },
                                                 [this](const std::string& title) {
                                                   if (events_) events_->pageTitleChanged(title);
                                                 },
                                                 [this] {
                                                   if (events_) events_->webProcessCrashed();
                                                 },
                                                 [this](const std::vector<std::string>& paths) {
                                                   if (events_) events_->filesDropped(paths);
                                                 },
                                             },
                                             log_.get());

  auto parent = [this]() -> GtkWindow* {
    return window_->IsShown() ? GTK_WINDOW(window_->GetHandle()) : nullptr;
  };
  alerts_ = std::make_unique<GtkAlerts>(parent, log_.get());
  workspace_ = std::make_unique<DesktopWorkspace>(parent);
  quitSignals_ = std::make_unique<QuitSignals>([this] {
    if (events_) events_->quitRequested();
  });
}

WxPlatform::~WxPlatform() {
  events_ = nullptr;
  quitSignals_.reset();
  alerts_->dismissAll();
  webView_->detach();
  webView_.reset();
  window_->Destroy();
}

Processes& WxPlatform::processes() { return *processes_; }
Timers& WxPlatform::timers() { return *timers_; }
Files& WxPlatform::files() { return *files_; }
Settings& WxPlatform::settings() { return *settings_; }
Alerts& WxPlatform::alerts() { return *alerts_; }
Window& WxPlatform::window() { return *window_; }
WebView& WxPlatform::webView() { return *webView_; }
Workspace& WxPlatform::workspace() { return *workspace_; }

int WxPlatform::processId() { return static_cast<int>(getpid()); }

std::string WxPlatform::temporaryDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = tmp && *tmp ? tmp : "/tmp";
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::string WxPlatform::homeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  const passwd* pw = getpwuid(getuid());
  return pw && pw->pw_dir ? pw->pw_dir : "/";
}

std::string WxPlatform::executableDirectory() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
}

bool WxPlatform::prefersDark() { return wxSystemSettings::GetAppearance().IsDark(); }

void WxPlatform::log(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

std::chrono::steady_clock::time_point WxPlatform::now() { return std::chrono::steady_clock::now(); }

void WxPlatform::sleep(std::chrono::microseconds duration) {
  std::this_thread::sleep_for(duration);
}

void WxPlatform::exit() {
  // A modal alert runs a loop of its own; it must end for the app's loop to end.
  alerts_->dismissAll();
  wxTheApp->ExitMainLoop();
}

}  // namespace kivo
