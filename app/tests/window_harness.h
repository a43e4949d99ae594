// The real Kivo from the bundle under Xvfb, for the window tests: one X server for the whole
// test program (its display found with -displayfd), and per test an app with its own HOME,
// TMPDIR and XDG folders in a temporary folder, no session bus, and the app's state log on.
// Everything it observes is outside the app: the state log file, /proc, the X server. Waits are
// for conditions, each bounded by a deadline. One thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kivo::testing {

// Ends when the test program ends.
class XServer {
 public:
  // The display, e.g. ":3", starting the server on first use.
  static const std::string& display();
};

// Polls `done` every 20 ms until it holds or `limit` has passed; answers whether it held.
bool waitFor(const std::function<bool()>& done,
             std::chrono::milliseconds limit = std::chrono::seconds(60));

// One state-log line: event and value (unescaped).
struct StateLine {
  std::string event;
  std::string value;
};

class AppRun {
 public:
  // A temporary folder holding home/, tmp/, the state log and the app's standard error.
  AppRun();
  ~AppRun();
  AppRun(const AppRun&) = delete;
  AppRun& operator=(const AppRun&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  std::string tmpDir() const;  // TMPDIR as the app sees it, with a trailing "/"

  void start(const std::vector<std::string>& arguments);
  pid_t pid() const { return pid_; }
  // Runs one more Kivo as this one was started (same environment) and waits for it to end: its
  // exit status, -1 for a death by signal, -2 when it still ran after `limit` (it is killed).
  int launchAnother(const std::vector<std::string>& arguments,
                    std::chrono::milliseconds limit) const;
  // Sends a signal and waits for the exit; answers the exit status, -1 for a death by signal,
  // -2 when it had not ended within a minute (it is killed then).
  int stop(int signal);
  // Waits for the app to end by itself: its exit status, -1 for a death by signal, or -2 when
  // it still runs after `limit`.
  int waitExit(std::chrono::milliseconds limit);

  std::vector<StateLine> state() const;
  // The address of the engine whose page the app last loaded ("http://127.0.0.1:PORT/"), or
  // empty.
  std::string pageUrl() const;
  bool has(const std::string& event, const std::string& value) const;
  std::string errorOutput() const;

  // The app's live child processes named tavlen-engine.
  std::vector<pid_t> engines() const;
  // The X title of the app's top-level window, empty when it has none yet.
  std::string windowTitle() const;
  // The titles of every window shown on the app's X server (its dialogs too).
  std::vector<std::string> windowTitles() const;
  // Gives the keyboard to the window of that title (there is no window manager to do it).
  void focus(const std::string& title) const;
  // The app window's place and size on the X server, all 0 when it has none.
  struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Geometry&) const = default;
  };
  Geometry windowGeometry() const;
  // The smallest size the window asks the window manager to allow.
  std::pair<int, int> windowMinSize() const;
  // The app's live web content processes.
  std::vector<pid_t> webProcesses() const;
  // The web view's place in the window (below the menu bar), all 0 before it has one.
  Geometry pageArea() const;
  // A click at a point given from the page's top-left corner, or from its right edge when x is
  // negative; then `text` typed as key presses.
  void click(int x, int y) const;
  void type(const std::string& text) const;
  // Ctrl and a lower-case letter together.
  void control(char key) const;
  // Drags `uris` from another program's window (at the screen's top-left corner) and drops them
  // at a point of the app's window; answers whether the drag ran to its end.
  bool drag(const std::vector<std::string>& uris, int x, int y) const;

 private:
  // Starts the bundle's Kivo with the test's environment, its standard error into errorFile.
  pid_t launch(const std::vector<std::string>& arguments, const std::string& errorFile) const;

  std::filesystem::path dir_;
  pid_t pid_ = -1;
  std::vector<pid_t> helpers_;  // the app's descendants when it was stopped
};

// The command line of a process, one element per argument.
std::vector<std::string> commandLine(pid_t pid);

}  // namespace kivo::testing
