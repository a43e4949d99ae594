/*
 * Drives the app from outside for the window tests: it starts the app, clicks and types, and
 * learns the outcome by polling the window title and the state log. A port is found either from
 * the addresses of the pages the app loaded or from the kernel's socket table under /proc. Two
 * classes hold something beyond the test's own objects while they live: one keeps a loopback port
 * bound, the other puts a script at the front of PATH. The script's object must therefore exist
 * before the app that should inherit that PATH is started.
 */
#include "window_steps.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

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

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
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
      // The last "edited" line decides, so a mark that was set and later cleared counts as not
      // edited.
      if (l.event == "edited") last = l.value;
    }
    return last == "true";
  };
  // The edit button at the right of the page's top bar, then a click into the editor and the
  // text. The page may still be laying out, so the typing repeats; the button is clicked again
  // only after a long while, as a second click leaves the editor, saving what it holds.
  for (int round = 0; round < 4; ++round) {
    app.click(-57, 21);
    // A round types for about 10 seconds, giving each try 2 seconds to show, before the button is
    // clicked again. Four rounds make roughly 40 seconds until false.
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

int listeningPort(pid_t pid) {
  // The process's socket inodes, then the listening loopback socket among them.
  std::vector<std::string> inodes;
  std::error_code ec;
  for (const auto& fd :
       fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "fd", ec)) {
    std::string target = fs::read_symlink(fd.path(), ec).string();
    // "socket:[12345]" has 14 characters: skipping 8 and taking 14 - 9 = 5 leaves "12345". A
    // descriptor closed meanwhile reads as an empty target and is passed over.
    if (target.starts_with("socket:[")) inodes.push_back(target.substr(8, target.size() - 9));
  }
  std::istringstream table(read("/proc/net/tcp"));
  std::string line;
  // The first row holds the column titles.
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
        timeout >> inode;
    // State 0A is a listening socket in this table.
    if (state != "0A" || std::find(inodes.begin(), inodes.end(), inode) == inodes.end()) continue;
    // The local address is hexadecimal, as in "0100007F:21C2", where 21C2 is port 8642.
    return static_cast<int>(std::stoul(local.substr(local.find(':') + 1), nullptr, 16));
  }
  return 0;
}

HeldPort::HeldPort(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (fd_ < 0 && std::chrono::steady_clock::now() < deadline) {
    // Non-blocking, so that accept4 in refuse() fails at once when no connection is waiting, which
    // ends its loop.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(fd, 16) == 0) {
      fd_ = fd;
    } else {
      ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

HeldPort::~HeldPort() {
  if (fd_ >= 0) ::close(fd_);
}

void HeldPort::refuse() const {
  for (int c; (c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
    // Lingering for zero seconds makes close send a reset instead of an orderly end.
    linger reset{1, 0};
    ::setsockopt(c, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(c);
  }
}

FakeOpener::FakeOpener(const fs::path& dir) : record_(dir / "opened.txt") {
  // "$*" joins the arguments with spaces, so one call gives one line in the record.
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
