// The server loop under descriptor pressure: the connection cap derived from the descriptor
// limit, idle connections closed first to make room, one descriptor per connection, and an
// engine under a low limit that keeps serving whatever its clients hold open.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "harness.h"
#include "server/connection_registry.h"

namespace tavlen {

namespace {

using namespace std::chrono_literals;

TEST(ConnectionCap, FollowsTheDescriptorLimit) {
  struct {
    unsigned long long nofile;
    size_t cap;
  } cases[] = {
      {0, kMinConnections},
      {16, kMinConnections},
      {40, kMinConnections},
      {64, 16},
      {256, 112},
      {1024, 496},
      {1056, kMaxConnections},
      {20000, kMaxConnections},
      {RLIM_INFINITY, kMaxConnections},
  };
  for (const auto& c : cases) EXPECT_EQ(connectionCap(c.nofile), c.cap) << c.nofile;
}

// A socket pair whose first end stands for an accepted connection.
struct socketPair {
  int ends[2] = {-1, -1};
  socketPair() { ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends); }
  ~socketPair() {
    ::close(ends[0]);
    ::close(ends[1]);
  }
  // True once the registry has shut the connection's end down.
  bool shutDown() const {
    pollfd p{ends[1], POLLIN, 0};
    char c;
    return ::poll(&p, 1, 0) == 1 && ::recv(ends[1], &c, 1, MSG_DONTWAIT) == 0;
  }
};

TEST(ConnectionRegistry, MakesRoomByClosingTheLongestIdle) {
  connectionRegistry reg;
  ASSERT_TRUE(reg.start(-1, 3));
  socketPair pairs[4];
  openConnection conns[4];
  for (int i = 0; i < 3; ++i) {
    conns[i].fd = pairs[i].ends[0];
    ASSERT_TRUE(reg.add(&conns[i]));
  }
  // Full of busy connections: no room until one leaves.
  auto room = std::async(std::launch::async, [&] { return reg.waitForRoom(); });
  EXPECT_EQ(room.wait_for(100ms), std::future_status::timeout);
  // Two become idle; the one idle longer is closed, the other kept.
  reg.markIdle(&conns[2]);
  std::this_thread::sleep_for(2ms);
  reg.markIdle(&conns[0]);
  EXPECT_TRUE(harness::eventually([&] { return pairs[2].shutDown(); }, 5s));
  EXPECT_FALSE(pairs[0].shutDown());
  EXPECT_FALSE(reg.markBusy(&conns[2])) << "a closed connection cannot take up a request";
  EXPECT_EQ(room.wait_for(100ms), std::future_status::timeout) << "room only once it left";
  reg.remove(&conns[2]);
  ASSERT_EQ(room.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(room.get());
  EXPECT_TRUE(reg.markBusy(&conns[0]));

  // Out of descriptors: the longest idle goes, busy ones stay.
  conns[3].fd = pairs[3].ends[0];
  ASSERT_TRUE(reg.add(&conns[3]));
  reg.markIdle(&conns[3]);
  reg.relievePressure();
  EXPECT_TRUE(pairs[3].shutDown());
  EXPECT_FALSE(pairs[0].shutDown());
  EXPECT_FALSE(pairs[1].shutDown());

  // Stopping shuts every connection down and ends the wait for room.
  reg.remove(&conns[3]);
  reg.stop();
  EXPECT_TRUE(pairs[0].shutDown());
  EXPECT_TRUE(pairs[1].shutDown());
  EXPECT_FALSE(reg.waitForRoom());
  EXPECT_FALSE(reg.add(&conns[3]));
}

bool alive(harness::engine& e) { return e.waitExit(0ms) < 0; }

std::string keepAliveGet(const harness::engine& e, const std::string& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: " + e.host() + "\r\n\r\n";
}

// Under a limit of 64 descriptors (16 connections) far more clients connect and hold their
// connections open, some after a request (or a refused one, as a page of another site sends
// through host names of its own), most without sending a byte: the engine closes idle ones to
// make room and answers a normal client throughout, also for a route that opens a file.
TEST(DescriptorPressure, ManyIdleConnectionsUnderALowLimit) {
  harness::tempDir root;
  root.write("a.md", "# a\n");
  std::unique_ptr<harness::engine> e;
  {
    harness::softLimit low(RLIMIT_NOFILE, 64);
    e = std::make_unique<harness::engine>(root.path());
  }
  std::vector<int> held;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 100; ++i) {
      int fd = harness::connectLoopback(e->port());
      ASSERT_GE(fd, 0);
      std::string req;
      if (i % 4 == 0) req = keepAliveGet(*e, "/api/file?path=a.md");
      if (i % 4 == 1)
        req = "GET / HTTP/1.1\r\nHost: n" + std::to_string(i) +
              ".evil.example:" + std::to_string(e->port()) + "\r\n\r\n";
      ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
      held.push_back(fd);
    }
    auto page = e->get("/");
    EXPECT_EQ(page.status, 200) << round;
    auto file = e->get("/api/file?path=a.md");
    EXPECT_EQ(file.status, 200) << round;
    EXPECT_NE(file.body.find("# a"), std::string::npos) << round;
    ASSERT_TRUE(alive(*e)) << e->stderrText();
  }
  for (int fd : held) ::close(fd);
  EXPECT_EQ(e->get("/api/list").status, 200);
  EXPECT_TRUE(alive(*e));
}

// One keep-alive request on `fd`; true when its whole answer came.
bool answered(int fd, const harness::engine& e) {
  const std::string req = keepAliveGet(e, "/favicon.ico");
  if (::send(fd, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size()))
    return false;
  const std::string want = "HTTP/1.1 204 No Content\r\n\r\n";
  std::string got;
  char buf[256];
  for (pollfd p{fd, POLLIN, 0}; got.size() < want.size() && ::poll(&p, 1, 5000) == 1;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got == want;
}

// At the cap idle connections stay open while nobody else waits; a newcomer is answered once
// one idle connection has been closed for it (the registry's test shows which).
TEST(DescriptorPressure, IdleConnectionsStayUntilSomeoneWaits) {
  harness::tempDir root;
  std::unique_ptr<harness::engine> e;
  {
    harness::softLimit low(RLIMIT_NOFILE, 64);
    e = std::make_unique<harness::engine>(root.path());
  }
  const size_t cap = connectionCap(64);
  std::vector<int> held;
  for (size_t i = 0; i < cap; ++i) {
    held.push_back(harness::connectLoopback(e->port()));
    ASSERT_TRUE(answered(held.back(), *e)) << i;
  }
  for (size_t i = 0; i < cap; ++i) EXPECT_TRUE(answered(held[i], *e)) << "again " << i;
  held.push_back(harness::connectLoopback(e->port()));
  EXPECT_TRUE(answered(held.back(), *e)) << "the newcomer";
  size_t closed = 0;
  for (size_t i = 0; i < cap; ++i) closed += answered(held[i], *e) ? 0 : 1;
  EXPECT_EQ(closed, 1u);
  for (int fd : held) ::close(fd);
}

// A connection costs its socket and nothing more: 100 idle connections add 100 descriptors.
TEST(DescriptorPressure, OneDescriptorPerConnection) {
  harness::tempDir root;
  harness::engine e(root.path());
  const int threadsBefore = harness::idleThreadCount(e);
  const int before = harness::openDescriptors(e.pid());
  ASSERT_GT(before, 0);
  std::vector<int> held;
  for (int i = 0; i < 100; ++i) {
    held.push_back(harness::connectLoopback(e.port()));
    ASSERT_GE(held.back(), 0);
  }
  // Every connection is served once its thread runs.
  harness::eventually([&] { return harness::threadCount(e.pid()) >= threadsBefore + 100; });
  ASSERT_EQ(harness::threadCount(e.pid()), threadsBefore + 100);
  EXPECT_EQ(harness::openDescriptors(e.pid()), before + 100);
  for (int fd : held) ::close(fd);
}

}  // namespace

}  // namespace tavlen
