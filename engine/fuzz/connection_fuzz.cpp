// Raw bytes through the engine's connection loop, its gate and its routes: the input is sent
// over a real loopback connection to the server this process runs on a small tree, then the
// client's half of the connection is closed. Any answer is fine; the engine must not crash,
// must answer or close within a bounded time, must begin every answer with an HTTP status
// line, and must never serve or change the file outside the tree that a link points to.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>

#include "base/paths.h"
#include "base/server_state.h"
#include "fuzz_support.h"
#include "server/http_server.h"
#include "server/page_build.h"

namespace {

// The seeds and the dictionary address the engine with this Host and token.
constexpr std::string_view kSeedHost = "127.0.0.1:8642";
constexpr std::string_view kToken = "fuzz0token";
constexpr std::string_view kSecret = "OUTSIDE-SECRET-7f3a";
constexpr auto kAnswerTime = std::chrono::seconds(20);
constexpr size_t kKeptAnswerBytes = 1 << 20;

struct fixture {
  tavlen::server s;
  std::string tree, outside, support;
};

// The tree every input starts from: each kind the routes treat apart, a GB18030 text, a
// folder, a link inside the tree and one to a folder beside it.
void plantTree(const fixture& f) {
  fuzz::freshDir(f.tree);
  fuzz::freshDir(f.tree + "/sub");
  fuzz::freshDir(f.support);
  fuzz::writeFile(f.tree + "/a.md", "---\ntitle: 标题\n---\n# 一\n正文 text\n");
  fuzz::writeFile(f.tree + "/gb.txt", "\xD6\xD0\xCE\xC4\r\n\xD6\xD0\r\n");
  fuzz::writeFile(f.tree + "/sub/b.html", "<html><head><title>t</title></head><body>b</body>");
  fuzz::writeFile(f.tree + "/c.csv", "a,b\n1,2\n");
  fuzz::writeFile(f.tree + "/d.png", "\x89PNG\r\n\x1a\n");
  fuzz::writeFile(f.tree + "/e", "<!DOCTYPE html><p>sniffed");
  std::string lines;
  for (int i = 0; i < 400; ++i) lines += "line " + std::to_string(i) + "\n";
  fuzz::writeFile(f.tree + "/long.txt", lines);
  std::filesystem::create_directory_symlink("sub", f.tree + "/in");
  std::filesystem::create_directory_symlink("../outside", f.tree + "/out");
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

fixture& setUp() {
  static fixture f;
  static const bool ready = [] {
    const std::string& dir = fuzz::scratchDir();
    f.tree = dir + "/tree";
    f.outside = dir + "/outside";
    f.support = dir + "/support";
    fuzz::freshDir(f.outside);
    fuzz::writeFile(f.outside + "/secret.md", std::string(kSecret) + "\n");
    fuzz::freshDir(dir + "/vendor");
    fuzz::writeFile(dir + "/vendor/marked.min.js", "marked()");
    plantTree(f);
    f.s.root = tavlen::resolvePath(f.tree);
    auto rootDir = tavlen::openRootDir(f.s.root);
    fuzz::check(rootDir.ok(), "cannot open the tree");
    f.s.rootFd = rootDir.value().release();
    f.s.supportDir = f.support;
    f.s.vendorDir = dir + "/vendor";
    f.s.webDir = KIVO_SOURCE_DIR "/engine/web";
    f.s.token = std::string(kToken);
    fuzz::check(tavlen::buildPage(f.s).ok(), "the page template cannot be read");
    auto listener = tavlen::bindLoopback(0);
    fuzz::check(listener.ok(), "no loopback port");
    f.s.port = listener->port;
    f.s.allowed = {std::string(kSeedHost), "localhost:8642",
                   "127.0.0.1:" + std::to_string(listener->port)};
    std::thread([fd = listener->fd] { (void)tavlen::serveConnections(f.s, fd); }).detach();
    return true;
  }();
  (void)ready;
  return f;
}

// Sends `bytes`, closes the sending half, and reads until the engine closes; the bytes
// answered (the first MiB of them). Sending stops early when the engine stops reading.
std::string exchange(int port, std::string_view bytes) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  fuzz::check(fd >= 0, "no socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // libFuzzer's own timer signal can interrupt connect; the connection then goes on in the
    // kernel, so wait for it to finish instead of calling connect again.
    int err = errno;
    if (err == EINTR) {
      pollfd p{fd, POLLOUT, 0};
      while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
      }
      socklen_t len = sizeof err;
      ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
    }
    if (err != 0) {
      const std::string why = std::string("cannot connect to the engine: ") + std::strerror(err);
      fuzz::check(false, why.c_str());
    }
  }
  ::fcntl(fd, F_SETFL, O_NONBLOCK);
  const auto until = std::chrono::steady_clock::now() + kAnswerTime;
  std::string got;
  size_t sent = 0;
  bool sending = true;
  for (;;) {
    if (sending && sent == bytes.size()) {
      ::shutdown(fd, SHUT_WR);
      sending = false;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    fuzz::check(left.count() > 0, "the engine neither finished answering nor closed in time");
    pollfd p{fd, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[65536];
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
      if (n > 0 && got.size() < kKeptAnswerBytes) got.append(buf, static_cast<size_t>(n));
    }
    if (sending && (p.revents & POLLOUT)) {
      const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n > 0) sent += static_cast<size_t>(n);
      if (n < 0 && errno != EAGAIN && errno != EINTR) sending = false;
    }
  }
  // Closed with a reset, so that the client's side of tens of thousands of connections is not
  // kept in TIME_WAIT until the local ports run out.
  const linger reset{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(fd);
  return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fixture& f = setUp();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string got = exchange(f.s.port, input);
  fuzz::check(got.empty() || got.starts_with("HTTP/1."), "an answer without a status line");
  if (input.find(kSecret) == std::string_view::npos)
    fuzz::check(got.find(kSecret) == std::string::npos, "a file outside the tree was served");
  if (input.find("POST") != std::string_view::npos) {
    fuzz::check(readAll(f.outside + "/secret.md") == std::string(kSecret) + "\n",
                "a file outside the tree was changed");
    fuzz::check(std::distance(std::filesystem::directory_iterator(f.outside),
                              std::filesystem::directory_iterator()) == 1,
                "a file was made outside the tree");
    plantTree(f);
  }
  return 0;
}
