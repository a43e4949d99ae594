// Steps the window tests share: files in the test's folder, the state log as text for failure
// messages, starting an edit in the page, the engine's port, a port held so that nothing answers
// on it, and a stand-in for the desktop's opener. One thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "window_harness.h"

namespace kivo::testing {

void write(const std::filesystem::path& path, const std::string& text);
std::string read(const std::filesystem::path& path);
std::string joined(const std::vector<StateLine>& lines);
std::string joined(const std::vector<std::string>& lines);

// Starts the app on `path` and waits until its window shows `document` ("a.md": the title
// "a.md — Kivo"); false when it does not.
bool startShowing(AppRun& app, const std::filesystem::path& path, const std::string& document);

// With a text document shown, starts editing it and types `text` (letters and digits) into the
// editor, which keeps the focus; true once the page has marked the window edited. The typing
// repeats until then: the text may be typed more than once.
bool startEditing(AppRun& app, const std::string& text);

// The engine's port, from the last page the app loaded; 0 before it loaded one.
int enginePort(const AppRun& app);

// The loopback TCP port a process listens on; 0 while it listens on none.
int listeningPort(pid_t pid);

// A loopback port taken as soon as it is free (a process on it may still be ending), so that no
// other program can listen there; every connection to it is closed unanswered by `refuse`.
class HeldPort {
 public:
  // Tries for a few seconds; `held()` says whether it got the port.
  explicit HeldPort(int port);
  ~HeldPort();
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;

  bool held() const { return fd_ >= 0; }
  // Resets every connection waiting to be accepted.
  void refuse() const;

 private:
  int fd_ = -1;
};

// An xdg-open in `dir` that appends its arguments to a file as one line, first on the PATH of
// every app started while this lives.
class FakeOpener {
 public:
  explicit FakeOpener(const std::filesystem::path& dir);
  ~FakeOpener();
  FakeOpener(const FakeOpener&) = delete;
  FakeOpener& operator=(const FakeOpener&) = delete;

  // What it was asked to open, one entry per call.
  std::vector<std::string> opened() const;

 private:
  std::filesystem::path record_;
  std::string path_;  // PATH before
};

}  // namespace kivo::testing
