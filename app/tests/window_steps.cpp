#include "window_steps.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kivo::testing {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string joined(const std::vector<StateLine>& lines) {
  std::string out;
  for (const auto& l : lines) out += l.event + " " + l.value + "\n";
  return out;
}

bool startShowing(AppRun& app, const fs::path& path, const std::string& document) {
  app.start({path.string()});
  return waitFor([&] { return app.windowTitle() == document + " — Kivo"; });
}

bool startEditing(AppRun& app, const std::string& text) {
  const auto edited = [&] {
    std::string last;
    for (const auto& l : app.state()) {
      if (l.event == "edited") last = l.value;
    }
    return last == "true";
  };
  // The edit button at the right of the page's top bar, then a click into the editor and the
  // text. The page may still be laying out, so the typing repeats; the button is clicked again
  // only after a long while, as a second click leaves the editor, saving what it holds.
  for (int round = 0; round < 4; ++round) {
    app.click(-57, 21);
    if (waitFor(
            [&] {
              app.click(600, 300);
              app.type(text);
              return waitFor(edited, std::chrono::seconds(2));
            },
            std::chrono::seconds(10))) {
      return true;
    }
  }
  return false;
}

int enginePort(const AppRun& app) {
  int port = 0;
  const std::string prefix = "http://127.0.0.1:";
  for (const auto& l : app.state()) {
    if (l.event == "loaded" && l.value.starts_with(prefix)) {
      port = std::atoi(l.value.c_str() + prefix.size());
    }
  }
  return port;
}

FakeOpener::FakeOpener(const fs::path& dir) : record_(dir / "opened.txt") {
  write(dir / "xdg-open", "#!/bin/sh\necho \"$*\" >> '" + record_.string() + "'\n");
  fs::permissions(dir / "xdg-open", fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  path_ = path ? path : "/usr/bin:/bin";
  setenv("PATH", (dir.string() + ":" + path_).c_str(), 1);
}

FakeOpener::~FakeOpener() { setenv("PATH", path_.c_str(), 1); }

std::vector<std::string> FakeOpener::opened() const {
  std::vector<std::string> lines;
  std::istringstream in(read(record_));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace kivo::testing
