// A platform made of plain records, for driving the app's core in tests: processes that run
// until a test ends them, timers a test fires by hand, files in a map, a virtual clock.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kivo::testing {

// Handles count up from 1, so 0 can stand for a failed start. The records are public: a test reads
// what was asked for and sets what happens next.
class FakeProcesses : public Processes {
 public:
  ProcessStart start(const ProcessSpec& spec) override {
    // The spec is recorded before the error is looked at, so failed attempts count in started too.
    started.push_back(spec);
    if (startError) return {0, *startError};
    const ProcessHandle handle = ++lastHandle;
    running[handle] = true;
    return {handle, ""};
  }
  // A handle that was never started reads as not running; the lookup adds it to the map as false.
  bool isRunning(ProcessHandle process) override { return running[process]; }
  void terminate(ProcessHandle process) override {
    terminated.push_back(process);
    // With endOnTerminate off, the request is recorded but the process keeps running until end()
    // is called, which models one that ignores the request.
    if (endOnTerminate) running[process] = false;
  }
  // The process ends by itself; the test then delivers PlatformEvents::processExited.
  void end(ProcessHandle process) { running[process] = false; }

  std::vector<ProcessSpec> started;
  std::vector<ProcessHandle> terminated;
  std::map<ProcessHandle, bool> running;
  std::optional<std::string> startError;
  bool endOnTerminate = true;
  ProcessHandle lastHandle = 0;
};

// Time plays no part here: the interval is only recorded, and a timer fires when fireAll is
// called, whatever the fake clock says.
class FakeTimers : public Timers {
 public:
  struct Entry {
    std::chrono::milliseconds interval;
    bool repeating;
    std::function<void()> tick;
  };
  TimerId start(std::chrono::milliseconds interval, bool repeating,
                std::function<void()> tick) override {
    active[++lastId] = {interval, repeating, std::move(tick)};
    return lastId;
  }
  void cancel(TimerId timer) override { active.erase(timer); }
  // Fires every active timer once; one-shot timers end. A tick keeps its own state between
  // firings, as a platform's stored callback does.
  void fireAll() {
    // The ids are copied first because a tick may start or cancel timers, which would upset a loop
    // over the map itself. A timer started during this pass waits for the next fireAll.
    std::vector<TimerId> ids;
    for (const auto& [id, entry] : active) ids.push_back(id);
    for (const TimerId id : ids) {
      const auto it = active.find(id);
      // An earlier tick of this pass may have cancelled this timer.
      if (it == active.end()) continue;
      // The callable is moved out so that it outlives its entry: a tick that cancels its own timer
      // would otherwise destroy itself while running.
      auto tick = std::move(it->second.tick);
      // A one-shot timer leaves the map before its tick runs, so the tick already sees it as
      // ended. The iterator must not be used after this point.
      if (!it->second.repeating) active.erase(it);
      tick();
      // Looked up again, since the tick may have cancelled the timer. Ids are not reused, so an
      // entry found here is the same timer, and it gets back the same callable with its changed
      // state.
      if (const auto still = active.find(id); still != active.end()) {
        still->second.tick = std::move(tick);
      }
    }
  }

  std::map<TimerId, Entry> active;
  TimerId lastId = 0;
};

// Files and directories are separate maps keyed by the exact path text: no path is normalised, and
// adding a file does not create its parent directory.
class FakeFiles : public Files {
 public:
  FileKind kind(const std::string& path) override {
    if (directories.contains(path)) return FileKind::directory;
    return contents.contains(path) ? FileKind::file : FileKind::missing;
  }
  std::optional<std::string> readSmall(const std::string& path, std::size_t maxBytes) override {
    const auto it = contents.find(path);
    // A file of exactly maxBytes is still read. A larger one gives the same empty answer as a
    // missing one, so a caller cannot tell them apart.
    if (it == contents.end() || it->second.size() > maxBytes) return std::nullopt;
    return it->second;
  }
  void remove(const std::string& path) override {
    // The request is recorded even when no such file exists, so a test can check that a removal
    // was tried.
    removed.push_back(path);
    contents.erase(path);
  }
  std::optional<std::string> makeDirectories(const std::string& path) override {
    // The optional holds the error text, so an empty one means success. Only the path given is
    // entered, not its parents.
    if (directoryError) return directoryError;
    directories[path] = true;
    return std::nullopt;
  }
  std::optional<std::string> copy(const std::string& from, const std::string& to) override {
    const auto it = contents.find(from);
    if (it == contents.end()) return "No such file or directory";
    // An existing target is overwritten, and its directory need not exist.
    contents[to] = it->second;
    return std::nullopt;
  }
  void addFile(const std::string& path, std::string content = "") { contents[path] = content; }
  void addDirectory(const std::string& path) { directories[path] = true; }

  std::map<std::string, std::string> contents;
  std::map<std::string, bool> directories;
  std::vector<std::string> removed;
  std::optional<std::string> directoryError;
};

// A key that was never set gives an empty optional, which keeps "not set" apart from a stored
// false or empty text.
class FakeSettings : public Settings {
 public:
  std::optional<std::string> text(const std::string& key) const override {
    const auto it = texts.find(key);
    return it == texts.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<bool> boolean(const std::string& key) const override {
    const auto it = booleans.find(key);
    return it == booleans.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<Rect> frame(const std::string& key) const override {
    const auto it = frames.find(key);
    return it == frames.end() ? std::nullopt : std::optional(it->second);
  }
  void setText(const std::string& key, const std::string& value) override { texts[key] = value; }
  void setBoolean(const std::string& key, bool value) override { booleans[key] = value; }
  void setFrame(const std::string& key, const Rect& value) override { frames[key] = value; }

  std::map<std::string, std::string> texts;
  std::map<std::string, bool> booleans;
  std::map<std::string, Rect> frames;
};

struct ShownAlert {
  AlertStyle style;
  std::string title;
  std::string text;
};

class FakeAlerts : public Alerts {
 public:
  void show(AlertStyle style, const std::string& title, const std::string& text) override {
    shown.push_back({style, title, text});
  }
  void showAbout(const std::string& name, const std::string& version) override {
    abouts.push_back(name + " " + version);
  }
  std::vector<ShownAlert> shown;
  std::vector<std::string> abouts;
};

// Setters store the last value and actions are counted, so a test can tell a repeated call from a
// single one. centre() only counts and leaves currentFrame as it is.
class FakeWindow : public Window {
 public:
  void setTitle(const std::string& value) override { title = value; }
  void setEdited(bool value) override { edited = value; }
  bool isEdited() override { return edited; }
  bool isVisible() override { return visible; }
  void setContentSize(Size size) override { contentSize = size; }
  void setMinSize(Size size) override { minSize = size; }
  Rect frame() override { return currentFrame; }
  void setFrame(const Rect& value) override { currentFrame = value; }
  void centre() override { ++centred; }
  void setTheme(bool isDark, Rgb colour) override {
    dark = isDark;
    background = colour;
  }
  void show() override {
    ++shows;
    visible = true;
  }
  void toggleFullScreen() override { ++fullScreenToggles; }
  void minimise() override { ++minimises; }
  void zoom() override { ++zooms; }
  // As the real window does, a close asks the core through onClose (PlatformEvents).
  void close() override {
    ++closes;
    // Closing does not hide the window by itself: visible stays true unless the callback changes
    // it.
    if (onClose) onClose();
  }

  std::string title;
  bool edited = false;
  bool visible = false;
  Size contentSize;
  Size minSize;
  Rect currentFrame{10, 20, 1180, 848};
  int centred = 0;
  // Empty until the first setTheme, so a light theme that was set differs from no theme at all.
  std::optional<bool> dark;
  Rgb background;
  int shows = 0;
  int closes = 0;
  int fullScreenToggles = 0;
  int minimises = 0;
  int zooms = 0;
  std::function<void()> onClose;
};

// Nothing is executed: scripts are kept as text, and a reply stays pending until the test calls it
// from replies.
class FakeWebView : public WebView {
 public:
  void load(const std::string& url) override { loads.push_back(url); }
  void reload() override { ++reloads; }
  void evaluate(const std::string& script) override { scripts.push_back(script); }
  void evaluate(const std::string& script, ScriptReply reply) override {
    // All three ways to run a script share the scripts list, but only those with a reply add to
    // replies, so the indexes can differ. After evaluate(a) and evaluate(b, r), b is scripts[1]
    // while r is replies[0].
    scripts.push_back(script);
    replies.push_back(std::move(reply));
  }
  void callAsync(const std::string& body, ScriptReply reply) override {
    scripts.push_back(body);
    replies.push_back(std::move(reply));
  }
  void setBackground(Rgb colour) override { background = colour; }
  void edit(EditCommand command) override { edits.push_back(command); }
  void print(const PrintMargins& margins) override { prints.push_back(margins); }

  std::vector<std::string> loads;
  std::vector<std::string> scripts;
  std::vector<ScriptReply> replies;
  int reloads = 0;
  Rgb background;
  std::vector<EditCommand> edits;
  std::vector<PrintMargins> prints;
};

class FakeWorkspace : public Workspace {
 public:
  void openPath(const std::string& path) override { openedPaths.push_back(path); }
  void openURL(const std::string& url) override { openedURLs.push_back(url); }
  void reveal(const std::string& path) override { revealed.push_back(path); }
  void presentOpenPanel(const OpenPanelSpec& spec, PanelReply reply) override {
    // Both lists grow together, so panelReplies[i] answers panels[i].
    panels.push_back(spec);
    panelReplies.push_back(std::move(reply));
  }
  // Paths are appended as they come: the oldest is first and repeats are kept.
  void noteRecent(const std::string& path) override { recent.push_back(path); }
  std::vector<std::string> recentDocuments() override { return recent; }
  void clearRecent() override { recent.clear(); }

  std::vector<std::string> openedPaths;
  std::vector<std::string> openedURLs;
  std::vector<std::string> revealed;
  std::vector<OpenPanelSpec> panels;
  std::vector<PanelReply> panelReplies;
  std::vector<std::string> recent;
};

// The accessors hand out the public members below, so the core and the test work on the same
// objects for as long as this platform lives.
class FakePlatform : public Platform {
 public:
  Processes& processes() override { return processesFake; }
  Timers& timers() override { return timersFake; }
  Files& files() override { return filesFake; }
  Settings& settings() override { return settingsFake; }
  Alerts& alerts() override { return alertsFake; }
  Window& window() override { return windowFake; }
  WebView& webView() override { return webViewFake; }
  Workspace& workspace() override { return workspaceFake; }
  int processId() override { return 4711; }
  std::string temporaryDirectory() override { return "/tmp/x/"; }
  std::string homeDirectory() override { return "/home/u"; }
  std::string executableDirectory() override { return "/opt/Kivo.app/Contents/MacOS"; }
  bool prefersDark() override { return desktopDark; }
  void log(const std::string& line) override { logLines.push_back(line); }
  std::chrono::steady_clock::time_point now() override { return clock; }
  void sleep(std::chrono::microseconds duration) override {
    sleeps.push_back(duration);
    // Sleeping returns at once and moves the clock instead, so a loop that polls until a deadline
    // reaches it without real waiting. The hook runs after the move and sees the new time; a test
    // can use it to change something mid-wait, such as ending a process.
    clock += duration;
    if (onSleep) onSleep();
  }
  // Unlike a real exit this returns, so the code after the call still runs.
  void exit() override { ++exits; }

  FakeProcesses processesFake;
  FakeTimers timersFake;
  FakeFiles filesFake;
  FakeSettings settingsFake;
  FakeAlerts alertsFake;
  FakeWindow windowFake;
  FakeWebView webViewFake;
  FakeWorkspace workspaceFake;
  bool desktopDark = false;
  std::vector<std::string> logLines;
  std::chrono::steady_clock::time_point clock{};
  std::vector<std::chrono::microseconds> sleeps;
  std::function<void()> onSleep;
  int exits = 0;
};

// Both paths follow from the values above: executableDirectory() plus the engine's name, and
// temporaryDirectory() plus "tavlen-", processId() and ".url". They must change together.
inline constexpr const char* kEnginePath = "/opt/Kivo.app/Contents/MacOS/tavlen-engine";
inline constexpr const char* kUrlFile = "/tmp/x/tavlen-4711.url";

}  // namespace kivo::testing
