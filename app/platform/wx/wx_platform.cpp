/*
 * Builds the desktop side of the app and wires it to the core. Window, web view, menu and signal
 * callbacks all go through events_, which is read when a callback runs, so setEvents() may be
 * called after construction and a null pointer drops the event. The constructor creates the parts
 * in order of dependence, installMenus() adds the menu bar later, and the destructor takes the
 * user-facing parts down by hand before the members go.
 */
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
#include "platform/wx/app_menus.h"
#include "platform/wx/desktop_workspace.h"
#include "platform/wx/dnd_window.h"
#include "platform/wx/glib_timers.h"
#include "platform/wx/gtk_alerts.h"
#include "platform/wx/menu_keys.h"
#include "platform/wx/posix_files.h"
#include "platform/wx/posix_processes.h"
#include "platform/wx/quit_signals.h"
#include "platform/wx/reader_web_view.h"
#include "platform/wx/state_log.h"

namespace kivo {

namespace {

// The commands the web view carries out itself, on the focused part of the page.
bool isEditing(Command command) {
  // installMenus() uses this choice to pick the shortcuts it passes to MenuKeys.
  switch (command) {
    case Command::copy:
    case Command::paste:
    case Command::selectAll:
    case Command::undo:
    case Command::redo:
    case Command::cut:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The log comes first because the window, the web view and the alerts receive its raw pointer. It
// is declared before their owners, so it is also destroyed after them. homeDirectory() runs here
// before most members are set and therefore must not use them.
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
  ReaderWebView::Listener view;
  view.message = [this](const std::string& json) {
    if (events_) events_->scriptMessage(json);
  };
  view.loaded = [this] {
    if (events_) events_->pageLoaded();
  };
  view.titleChanged = [this](const std::string& title) {
    if (events_) events_->pageTitleChanged(title);
  };
  view.crashed = [this] {
    if (events_) events_->webProcessCrashed();
  };
  view.dropped = [this](const std::vector<std::string>& paths) {
    if (events_) events_->filesDropped(paths);
  };
  view.loadFailed = [this](const LoadFailure& failure) {
    if (events_) events_->pageLoadFailed(failure);
  };
  // Without the core (before it is set, or once it is gone) nothing is loaded.
  view.navigation.requested = [this](const NavigationRequest& request) {
    return events_ ? events_->navigationRequested(request) : NavigationDecision::cancel;
  };
  view.navigation.responded = [this](const std::string& url, bool mainFrame) {
    return events_ ? events_->navigationResponded(url, mainFrame) : NavigationDecision::cancel;
  };
  view.navigation.newWindow = [this](const NavigationRequest& request) {
    if (events_) events_->newWindowRequested(request);
  };
  view.navigation.fileInput = [this](const FileInputRequest& request, PanelReply reply) {
    if (events_) {
      events_->fileInputRequested(request, std::move(reply));
    } else {
      // A file input waits for an answer, so it gets an empty list even without the core. For
      // WebNavigation's reply that means cancel.
      reply({});
    }
  };
  webView_ = std::make_unique<ReaderWebView>(window_, std::move(view), log_.get());

  // Evaluated on each call rather than once, since the window is still hidden here and may be
  // hidden again. Null stands for no parent.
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
  // Cleared first, so that callbacks set off by the teardown reach no one. Menus and keys go while
  // the window they are attached to exists, alerts are closed before their parent, and the web
  // view is detached and deleted before the window that holds it.
  events_ = nullptr;
  quitSignals_.reset();
  menuKeys_.reset();
  menus_.reset();
  alerts_->dismissAll();
  webView_->detach();
  webView_.reset();
  window_->Destroy();
}

void WxPlatform::installMenus(const std::vector<Menu>& menus) {
  // The callbacks capture `this`, so the menus must not outlive the platform; the destructor
  // resets them early.
  menus_ = std::make_unique<AppMenus>(
      window_, menus,
      AppMenus::Listener{
          [this](Command command) {
            if (events_) events_->dispatch(command);
          },
          [this] { return events_ ? events_->recentMenuOpening() : std::vector<MenuItem>{}; },
          [this](const std::string& path) {
            if (events_) events_->recentChosen(path);
          },
      });
  // The web view's own editing commands: the focused part of the page answers their keys first.
  std::vector<Shortcut> editing;
  for (const auto& menu : menus) {
    for (const auto& item : menu.items) {
      // Takes the shortcut from the menu item itself, so a changed key in the menu needs no second
      // edit here. Items without a command are passed over.
      if (item.command && isEditing(*item.command)) editing.push_back(item.shortcut);
    }
  }
  menuKeys_ = std::make_unique<MenuKeys>(window_->GetHandle(), editing);
}

// The references returned below stay valid only as long as this platform lives.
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
  // An unset and an empty TMPDIR both give /tmp. The string is therefore never empty, which back()
  // needs. The result ends in a slash: /var/tmp becomes /var/tmp/.
  std::string dir = tmp && *tmp ? tmp : "/tmp";
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::string WxPlatform::homeDirectory() {
  // An empty HOME counts as unset; the user database is asked next, and the root folder is the
  // last resort.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  const passwd* pw = getpwuid(getuid());
  return pw && pw->pw_dir ? pw->pw_dir : "/";
}

std::string WxPlatform::executableDirectory() {
  std::error_code ec;
  // The link names the running binary: /opt/kivo/bin/app gives /opt/kivo/bin. If it cannot be
  // read, the error is swallowed and the result is an empty string.
  return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
}

bool WxPlatform::prefersDark() { return wxSystemSettings::GetAppearance().IsDark(); }

void WxPlatform::log(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

std::chrono::steady_clock::time_point WxPlatform::now() { return std::chrono::steady_clock::now(); }

// Blocks the calling thread; on the main thread no event is handled meanwhile, so keep waits
// short.
void WxPlatform::sleep(std::chrono::microseconds duration) {
  std::this_thread::sleep_for(duration);
}

void WxPlatform::exit() {
  // A modal alert runs a loop of its own; it must end for the app's loop to end.
  alerts_->dismissAll();
  wxTheApp->ExitMainLoop();
}

}  // namespace kivo
