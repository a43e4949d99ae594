// What the app's core needs from the desktop: child processes, timers, files, settings, alerts,
// the window, the web view and the workspace. The core calls these and receives PlatformEvents;
// a toolkit implements both sides. Threads: every call and every event happens on the main
// thread; an implementation that waits or reads in the background hands its result to it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kivo {

struct Size {
  int width = 0;
  int height = 0;
};

// A window frame in screen coordinates.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};

// A child process started by Processes. Handles are never reused within one run, so a handle
// names exactly one process even after its process id has been recycled. 0 names none.
using ProcessHandle = std::uint64_t;

struct ProcessSpec {
  std::string executable;
  std::vector<std::string> arguments;  // without the program name
  // Opened for writing as the child's standard error, created or emptied; when empty or not
  // openable, standard error is inherited. Standard output always goes to the null device.
  // Environment and working directory are inherited.
  std::string stderrPath;
};

struct ProcessStart {
  ProcessHandle handle = 0;  // 0 when the start failed
  std::string error;         // the system's description of the failure
};

class Processes {
 public:
  virtual ~Processes() = default;
  virtual ProcessStart start(const ProcessSpec& spec) = 0;
  // False once the process has ended, also before PlatformEvents::processExited is delivered.
  virtual bool isRunning(ProcessHandle process) = 0;
  // Sends SIGTERM; nothing else.
  virtual void terminate(ProcessHandle process) = 0;
};

using TimerId = std::uint64_t;

class Timers {
 public:
  virtual ~Timers() = default;
  // Runs `tick` on the main thread after `interval`, and again every interval when repeating,
  // until cancelled. Cancelling from inside `tick` is allowed; cancelling twice is harmless.
  virtual TimerId start(std::chrono::milliseconds interval, bool repeating,
                        std::function<void()> tick) = 0;
  virtual void cancel(TimerId timer) = 0;
};

enum class FileKind { missing, file, directory };

class Files {
 public:
  virtual ~Files() = default;
  // Follows symbolic links; a path that cannot be examined counts as missing.
  virtual FileKind kind(const std::string& path) = 0;
  // The whole content of a regular file of at most `maxBytes` bytes; none when it is missing,
  // unreadable, not a regular file or larger.
  virtual std::optional<std::string> readSmall(const std::string& path, std::size_t maxBytes) = 0;
  // Removes a file; failure is ignored by every caller, so none is reported.
  virtual void remove(const std::string& path) = 0;
  // The failures below are the system's description of the error; none means success.
  // Creates the directory and its missing parents; an existing directory is fine.
  virtual std::optional<std::string> makeDirectories(const std::string& path) = 0;
  // Copies a regular file; `to` is replaced only once the whole copy has been written.
  virtual std::optional<std::string> copy(const std::string& from, const std::string& to) = 0;
};

// The app's own settings ("lastPath", "autoUpdate", the window frame "tavlen-main"). A value of
// another type than asked for reads as none. Writes are kept; a failed write loses only itself.
class Settings {
 public:
  virtual ~Settings() = default;
  virtual std::optional<std::string> text(const std::string& key) const = 0;
  virtual std::optional<bool> boolean(const std::string& key) const = 0;
  virtual std::optional<Rect> frame(const std::string& key) const = 0;
  virtual void setText(const std::string& key, const std::string& value) = 0;
  virtual void setBoolean(const std::string& key, bool value) = 0;
  virtual void setFrame(const std::string& key, const Rect& value) = 0;
};

enum class AlertStyle {
  sheet,  // attached to the main window; returns at once
  modal,  // an application-modal dialog; returns when the user dismisses it
};

class Alerts {
 public:
  virtual ~Alerts() = default;
  // One button, the default one.
  virtual void show(AlertStyle style, const std::string& title, const std::string& text) = 0;
  // The desktop's standard About panel for the app, over the main window.
  virtual void showAbout(const std::string& name, const std::string& version) = 0;
};

// The one main window. It exists, hidden, from the start and is never replaced.
class Window {
 public:
  virtual ~Window() = default;
  virtual void setTitle(const std::string& title) = 0;
  virtual void setEdited(bool edited) = 0;
  virtual bool isEdited() = 0;
  virtual bool isVisible() = 0;
  virtual void setContentSize(Size size) = 0;
  virtual void setMinSize(Size size) = 0;
  // The frame to restore at the next launch: the normal frame, outside full screen and
  // maximisation.
  virtual Rect frame() = 0;
  virtual void setFrame(const Rect& frame) = 0;
  virtual void centre() = 0;
  // Dark or light window decoration and the window's background colour.
  virtual void setTheme(bool dark, Rgb background) = 0;
  // Shows the window, brings it to the front, gives it the focus and activates the app.
  virtual void show() = 0;
  virtual void toggleFullScreen() = 0;
  virtual void minimise() = 0;
  virtual void zoom() = 0;
  // Asks to close the window, as its close button does: PlatformEvents::closeRequested follows.
  virtual void close() = 0;
};

// The outcome of a script that reads a result: `ok` is false when the script threw, its promise
// was rejected or it could not be evaluated. `json` is the value as JSON text ("true",
// "\"a.md\"", "null", ...), empty for undefined.
struct ScriptResult {
  bool ok = false;
  std::string json;
};

using ScriptReply = std::function<void(const ScriptResult&)>;

// The web view's own editing commands, acting on the focused part of the page.
enum class EditCommand { copy, paste, selectAll, undo, redo, cut };

// Margins of a printed page in points (1/72 inch).
struct PrintMargins {
  int top = 0;
  int bottom = 0;
  int left = 0;
  int right = 0;
  bool operator==(const PrintMargins&) const = default;
};

// The web view that fills the window. Scripts run in the main frame and the page's own world.
// Its fixed settings are the platform's: developer extras on, no zoom by pinch or wheel, no
// background of its own, the "tavlen" message channel for the page's main frame only, a
// sandboxed web process, no new windows, file drops handed to PlatformEvents::filesDropped.
class WebView {
 public:
  virtual ~WebView() = default;
  // Loads the URL in the main frame, deferring to HTTP caching, with a 60-second time-out.
  virtual void load(const std::string& url) = 0;
  // Loads again the page last asked for by `load`, at the place the page has since moved to
  // within itself; a load that had not yet replaced the shown page is the one made again.
  virtual void reload() = 0;
  // Fire and forget: the result and any error are ignored.
  virtual void evaluate(const std::string& script) = 0;
  virtual void evaluate(const std::string& script, ScriptReply reply) = 0;
  // Runs `body` as the body of an async function, awaits its promise and replies with the
  // value it resolves to.
  virtual void callAsync(const std::string& body, ScriptReply reply) = 0;
  // The colour shown where the page paints nothing.
  virtual void setBackground(Rgb colour) = 0;
  virtual void edit(EditCommand command) = 0;
  // The desktop's print dialog for the page, attached to the main window: the page's width fits
  // the paper, pages break automatically, nothing is centred.
  virtual void print(const PrintMargins& margins) = 0;
};

struct OpenPanelSpec {
  std::string message;
  std::string prompt;
  bool files = true;
  bool folders = false;
  bool multiple = false;
  // Lower-case extensions without the dot that files may have; empty means any file.
  std::vector<std::string> extensions;
  AlertStyle style = AlertStyle::modal;  // sheet on the main window, or application-modal
};

// The chosen paths; empty when the user cancelled.
using PanelReply = std::function<void(const std::vector<std::string>&)>;

class Workspace {
 public:
  virtual ~Workspace() = default;
  // Opens a file or folder in the application the desktop assigns to it.
  virtual void openPath(const std::string& path) = 0;
  // Opens a web, mail or telephone URL in the desktop's application for its scheme.
  virtual void openURL(const std::string& url) = 0;
  // Shows the file manager with the path selected.
  virtual void reveal(const std::string& path) = 0;
  virtual void presentOpenPanel(const OpenPanelSpec& spec, PanelReply reply) = 0;
  // The desktop's recently used documents, newest first.
  virtual void noteRecent(const std::string& path) = 0;
  virtual std::vector<std::string> recentDocuments() = 0;
  virtual void clearRecent() = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;
  virtual Processes& processes() = 0;
  virtual Timers& timers() = 0;
  virtual Files& files() = 0;
  virtual Settings& settings() = 0;
  virtual Alerts& alerts() = 0;
  virtual Window& window() = 0;
  virtual WebView& webView() = 0;
  virtual Workspace& workspace() = 0;

  virtual int processId() = 0;
  // The temporary directory, ending in "/".
  virtual std::string temporaryDirectory() = 0;
  virtual std::string homeDirectory() = 0;
  // The folder holding the app's executable and its auxiliary executables (Contents/MacOS).
  virtual std::string executableDirectory() = 0;
  // Whether the desktop prefers a dark appearance.
  virtual bool prefersDark() = 0;
  // One line on standard error.
  virtual void log(const std::string& line) = 0;
  // The main thread's clock and sleep, for the bounded blocking waits of the core.
  virtual std::chrono::steady_clock::time_point now() = 0;
  virtual void sleep(std::chrono::microseconds duration) = 0;
  // Ends the event loop; the process exits with status 0 once it has unwound.
  virtual void exit() = 0;
};

// How a navigation of the web view came about: a followed link (a click or key on a link) is
// told apart from every other kind (a form, back or forward, a reload, a script).
enum class NavigationKind { linkActivated, other };

// The frame a navigation would load into.
enum class NavigationFrame {
  main,
  sub,
  newWindow,  // a request for a new window (a link with a target, window.open): no frame yet
  // A frame of the page, main or sub, that the web engine does not name at the request stage
  // (WebKitGTK). The platform then reports every frame's response too (navigationResponded):
  // the core decides at the request whenever the main frame and a sub-frame get the same answer,
  // which is every case but a followed link to a local page that is not a raw link. That one is
  // allowed at the request and decided at its response: kept in the main frame, opened outside
  // the app and cancelled in a sub-frame. A link within one document (only the fragment
  // changes) has no response, so it stays in whichever frame it was followed in.
  unknown,
};

struct NavigationRequest {
  std::optional<std::string> url;  // absolute, as the web engine has it; none when it has none
  NavigationKind kind = NavigationKind::other;
  NavigationFrame frame = NavigationFrame::unknown;
  // The user's click or key press started it; without one nothing is opened outside the app.
  bool userGesture = false;
};

enum class NavigationDecision { allow, cancel };

struct LoadFailure {
  // The load gave way to a newer one or was stopped on purpose, by the app or by a navigation
  // decision (WebKit's cancellation, a load interrupted by a policy change).
  bool cancelled = false;
  std::string description;  // the system's description of the error
};

// What a file input of the page allows, as the page's element says.
struct FileInputRequest {
  bool multiple = false;
  bool directories = false;
};

// Everything the menus can ask of the app. The bar itself is data the core gives
// (core/menu_bar.h); the platform builds its menus from it and sends the chosen command.
enum class Command {
  about,
  checkForUpdates,
  settings,
  quit,
  newFile,
  chooseFile,
  chooseFolder,
  openRecent,  // an item of the recent-documents submenu; see PlatformEvents::recentChosen
  clearRecent,
  revealInFinder,
  reload,
  edit,
  save,
  importFont,
  print,
  closeTab,
  closeWindow,
  copy,
  paste,
  selectAll,
  undo,
  redo,
  cut,
  search,
  findNext,
  findPrev,
  searchAll,
  files,
  toc,
  back,
  prev,
  next,
  theme,
  width,
  fontBigger,
  fontSmaller,
  fontReset,
  fullScreen,
  minimise,
  zoom,
  bringAllToFront,
};

// A key equivalent: a character as the key shows it ("w", ",", "[", "+") or a named key ("F11"),
// with the modifiers held. An empty key means none.
struct Shortcut {
  std::string key;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool operator==(const Shortcut&) const = default;
};

struct MenuItem {
  enum class Kind {
    command,
    separator,
    recentSubmenu,  // a submenu whose items the core gives each time it opens
  };
  Kind kind = Kind::command;
  std::string title;
  std::optional<Command> command;  // none: shown disabled
  Shortcut shortcut;
  bool hidden = false;  // not shown, while its shortcut still works
  // An item of the recent-documents submenu: the document's full path, shown as its tooltip
  // and giving its icon.
  std::string path;
};

struct Menu {
  std::string title;
  std::vector<MenuItem> items;
};

// What the platform tells the core, all on the main thread.
class PlatformEvents {
 public:
  virtual ~PlatformEvents() = default;
  // The event loop runs; `arguments` is the command line with the program first.
  virtual void launched(const std::vector<std::string>& arguments) = 0;
  // The desktop asks the app to open documents (may come before `launched`).
  virtual void openRequested(const std::vector<std::string>& paths) = 0;
  // A message the page's main frame posted to "tavlen", as JSON text.
  virtual void scriptMessage(const std::string& json) = 0;
  // A page load in the main frame completed.
  virtual void pageLoaded() = 0;
  virtual void pageTitleChanged(const std::string& title) = 0;
  virtual void windowResized() = 0;
  virtual void fullScreenChanged(bool entered) = 0;
  // Files dropped on the window or the page, as paths, in the order of the drop.
  virtual void filesDropped(const std::vector<std::string>& paths) = 0;
  virtual void webProcessCrashed() = 0;
  virtual void processExited(ProcessHandle process) = 0;
  // The window's close button or Window::close. The window stays until the core answers: closing
  // the only window quits the app (Platform::exit), or it keeps the window open.
  virtual void closeRequested() = 0;
  // The Quit command, SIGTERM, SIGINT or SIGHUP, or the end of the desktop session.
  virtual void quitRequested() = 0;

  // Before each navigation of the web view, in any frame, and for each request of a new window;
  // answered at once. Allowing leaves the rest to the web engine's own handling.
  virtual NavigationDecision navigationRequested(const NavigationRequest& request) = 0;
  // When the response to a frame's navigation arrives; `mainFrame` says whether it is the main
  // frame's main resource. A platform that names the frame of every request need not report it.
  virtual NavigationDecision navigationResponded(const std::string& url, bool mainFrame) = 0;
  // The web engine asks for a new view (after navigationRequested allowed a new window, or
  // straight from window.open). The platform never creates one.
  virtual void newWindowRequested(const NavigationRequest& request) = 0;
  // A load of the main frame failed; the view keeps what it showed, never an error page of the
  // web engine's own.
  virtual void pageLoadFailed(const LoadFailure& failure) = 0;
  // A file input of the page was used; `reply` gets the chosen paths once, none when cancelled.
  virtual void fileInputRequested(const FileInputRequest& request, PanelReply reply) = 0;

  // A menu item or its shortcut was chosen.
  virtual void dispatch(Command command) = 0;
  // The recent-documents submenu is about to open: its items, to replace the old ones.
  virtual std::vector<MenuItem> recentMenuOpening() = 0;
  // An item of that submenu was chosen; `path` is the item's.
  virtual void recentChosen(const std::string& path) = 0;
};

}  // namespace kivo
