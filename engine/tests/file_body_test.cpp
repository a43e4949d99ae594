// Files served from their open descriptor (/raw, /vendor/, /userfont/, non-HTML views): memory
// stays flat however large the file and however many download it, a file that shrinks while
// it is sent ends the connection after the bytes that exist, one that grows sends the length
// announced, a download cut off by the client leaves no thread or descriptor behind, and slow
// downloads never take the connections everyone else needs.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "server/connection_registry.h"

namespace tavlen {

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

constexpr auto kPatience = 30s;  // bounds every wait below; none is a fixed sleep

// The value of a "Name:   1234 kB" line of /proc/PID/status, in bytes.
uint64_t statusBytes(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(name + ":")) return std::stoull(line.substr(name.size() + 1)) * 1024;
  return 0;
}

// One download over its own connection, read as slowly as the test likes. The receive buffer is
// kept small, so that the engine cannot push much of the file ahead into the kernel.
class download {
 public:
  download(int port, const std::string& target) : fd_(harness::connectLoopback(port)) {
    if (fd_ < 0) return;
    int small = 65536;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sendRequest(port, target);
  }
  ~download() {
    if (fd_ >= 0) ::close(fd_);
  }

  void sendRequest(int port, const std::string& target) {
    const std::string req =
        "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    ::send(fd_, req.data(), req.size(), MSG_NOSIGNAL);
  }

  // Reads up to the end of the header; the status line and header text.
  std::string header() {
    while (head_.find("\r\n\r\n") == std::string::npos)
      if (!more()) return head_;
    const size_t end = head_.find("\r\n\r\n") + 4;
    body_ = head_.substr(end);
    head_.resize(end);
    return head_;
  }

  uint64_t contentLength() {
    const std::string h = header();
    const size_t at = h.find("Content-Length: ");
    return at == std::string::npos ? 0 : std::stoull(h.substr(at + 16));
  }

  // Reads body bytes until `total` have come, the peer closes, or patience runs out. Only a
  // count and a check that every byte is zero are kept (the files here are sparse).
  uint64_t readBody(uint64_t total) {
    while (received_ < total && !closed_) {
      std::string piece;
      if (!body_.empty()) {
        piece.swap(body_);
      } else if (!more(&piece)) {
        break;
      }
      const uint64_t take = std::min<uint64_t>(piece.size(), total - received_);
      for (uint64_t i = 0; i < take; ++i) zeros_ &= piece[i] == '\0';
      received_ += take;
      if (take < piece.size()) body_ = piece.substr(take);
    }
    return received_;
  }

  // Whether the peer closes the connection (within patience) without sending more.
  bool closesWithoutMore() {
    std::string piece;
    return !more(&piece) && piece.empty() && closed_;
  }

  bool allZero() const { return zeros_; }
  bool connected() const { return fd_ >= 0; }
  // Starts on the next answer of the connection: what came after this body is its start.
  void next() {
    head_ = std::move(body_);
    body_.clear();
    received_ = 0;
  }

 private:
  // One receive into `into` (or the header text); false when the peer closed or time ran out.
  bool more(std::string* into = nullptr) {
    char buf[65536];
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count())) <= 0)
      return false;
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    (into ? *into : head_).append(buf, static_cast<size_t>(n));
    return true;
  }

  int fd_;
  std::string head_, body_;
  uint64_t received_ = 0;
  bool closed_ = false;
  bool zeros_ = true;
};

std::string sparseFile(const harness::tempDir& dir, const std::string& rel, uint64_t size) {
  const std::string path = dir.write(rel, "");
  EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
  return path;
}

TEST(FileBody, EightSlowReadersOfALargeFileKeepMemoryFlat) {
  constexpr uint64_t kSize = uint64_t{256} << 20;
  constexpr uint64_t kReaders = 8;
  harness::tempDir root;
  sparseFile(root, "big.pdf", kSize);
  sparseFile(root, "big.bin", kSize);
  harness::engine e(root.path());
  const int threadsBefore = harness::idleThreadCount(e);
  const int descriptorsBefore = harness::openDescriptors(e.pid());

  std::vector<std::unique_ptr<download>> readers;
  for (uint64_t k = 0; k < kReaders; ++k) {
    // Raw files and non-HTML views both stream.
    readers.push_back(
        std::make_unique<download>(e.port(), k % 2 ? "/raw?path=big.pdf" : "/view/big.bin"));
    ASSERT_TRUE(readers.back()->connected());
  }
  // Every reader has had its first mebibyte: all eight answers are under way at once, and each
  // is held up by its reader, which takes nothing more for now.
  for (auto& r : readers) {
    ASSERT_EQ(r->contentLength(), kSize) << r->header();
    ASSERT_EQ(r->readBody(1 << 20), uint64_t{1} << 20);
  }
  const uint64_t whileHeld = statusBytes(e.pid(), "VmHWM");
  for (auto& r : readers) {
    EXPECT_EQ(r->readBody(kSize), kSize);
    EXPECT_TRUE(r->allZero());
  }
  const uint64_t peak = statusBytes(e.pid(), "VmHWM");
  EXPECT_GT(whileHeld, 0u);
  // Eight answers of 256 MiB each, read whole into memory, took 2 GiB; from the descriptor a
  // few pieces.
  EXPECT_LT(peak, uint64_t{64} << 20) << "peak resident memory " << (peak >> 20) << " MiB";

  // A download cut off half-way by its client leaves no thread or descriptor behind.
  for (auto& r : readers) {
    r->next();
    r->sendRequest(e.port(), "/raw?path=big.bin");
    ASSERT_EQ(r->contentLength(), kSize);
    r->readBody(1 << 20);
  }
  readers.clear();
  EXPECT_TRUE(harness::eventually(
      [&] { return harness::openDescriptors(e.pid()) <= descriptorsBefore; }, kPatience))
      << harness::openDescriptors(e.pid()) << " descriptors open, " << descriptorsBefore
      << " before";
  EXPECT_TRUE(harness::settlesTo(e.pid(), threadsBefore, kPatience))
      << harness::threadCount(e.pid()) << " threads, " << threadsBefore << " before";
  EXPECT_EQ(
      harness::httpRequest(e.port(), "HEAD", "/raw?path=big.pdf", "", {}).header("Content-Length"),
      std::to_string(kSize));
}

TEST(FileBody, ShrinkingFileEndsTheConnectionAfterTheBytesThatExist) {
  constexpr uint64_t kSize = uint64_t{64} << 20, kLeft = uint64_t{32} << 20;
  harness::tempDir root;
  const std::string path = sparseFile(root, "shrinks.bin", kSize);
  harness::engine e(root.path());
  download d(e.port(), "/raw?path=shrinks.bin");
  ASSERT_EQ(d.contentLength(), kSize) << d.header();
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kLeft)), 0);
  // Never padded, never hung: the bytes that exist, then the end of the connection.
  EXPECT_EQ(d.readBody(kSize), kLeft);
  EXPECT_TRUE(d.closesWithoutMore());
  EXPECT_EQ(harness::httpRequest(e.port(), "GET", "/raw?path=shrinks.bin", "", {}).body.size(),
            kLeft);
}

TEST(FileBody, GrowingFileSendsTheLengthAnnounced) {
  constexpr uint64_t kSize = uint64_t{16} << 20;
  harness::tempDir root;
  const std::string path = sparseFile(root, "grows.bin", kSize);
  root.write("next.txt", "next");
  harness::engine e(root.path());
  download d(e.port(), "/raw?path=grows.bin");
  ASSERT_EQ(d.contentLength(), kSize) << d.header();
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kSize * 2)), 0);
  EXPECT_EQ(d.readBody(kSize), kSize);
  EXPECT_TRUE(d.allZero());
  // The connection goes on with the next request, whose answer follows the announced length.
  d.next();
  d.sendRequest(e.port(), "/raw?path=next.txt");
  EXPECT_TRUE(d.header().starts_with("HTTP/1.1 200 ")) << d.header();
  EXPECT_EQ(d.contentLength(), 4u) << d.header();
}

// Far more slow downloads than connections, under a limit of 64 descriptors: file bodies take
// at most their share of the connections and the downloads beyond it are refused at once, so
// that a normal client is answered throughout; nothing is left once the downloads go.
TEST(FileBody, SlowDownloadsBeyondTheirShareAreRefusedWhileOthersAreServed) {
  harness::tempDir root;
  sparseFile(root, "big.pdf", uint64_t{256} << 20);
  root.write("a.md", "# a\n");
  std::unique_ptr<harness::engine> e;
  {
    harness::softLimit low(RLIMIT_NOFILE, 64);
    e = std::make_unique<harness::engine>(root.path());
  }
  const int threadsBefore = harness::idleThreadCount(*e);
  const int descriptorsBefore = harness::openDescriptors(e->pid());
  const size_t cap = connectionCap(64);

  std::vector<std::unique_ptr<download>> downloads;
  for (int i = 0; i < 100; ++i) {
    downloads.push_back(std::make_unique<download>(e->port(), "/raw?path=big.pdf"));
    ASSERT_TRUE(downloads.back()->connected()) << i;
  }
  size_t sending = 0;
  for (auto& d : downloads) {
    const std::string h = d->header();
    if (h.starts_with("HTTP/1.1 200 ")) {
      ++sending;
      continue;
    }
    ASSERT_TRUE(h.starts_with("HTTP/1.1 503 ")) << h;
    EXPECT_NE(h.find("Retry-After: 1\r\n"), std::string::npos) << h;
    EXPECT_EQ(d->readBody(18), 18u);
    EXPECT_TRUE(d->closesWithoutMore());
  }
  EXPECT_EQ(sending, fileBodyCap(cap));
  EXPECT_LE(harness::threadCount(e->pid()), threadsBefore + static_cast<int>(cap));

  EXPECT_EQ(e->get("/api/list").status, 200);
  EXPECT_EQ(e->get("/api/file?path=a.md").status, 200);
  auto refused = e->get("/raw?path=a.md");
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.body, "too many downloads");

  downloads.clear();
  EXPECT_TRUE(harness::settlesTo(e->pid(), threadsBefore, kPatience));
  EXPECT_TRUE(harness::eventually(
      [&] { return harness::openDescriptors(e->pid()) <= descriptorsBefore; }, kPatience));
  auto served = e->get("/raw?path=a.md");
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.body, "# a\n");
}

}  // namespace

}  // namespace tavlen
