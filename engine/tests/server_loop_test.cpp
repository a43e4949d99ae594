// The server loop over real sockets: pipelining, malformed and oversized requests, bodies
// that stop half-way, slow clients, hostile paths, and closing every connection on shutdown.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "harness.h"

namespace tavlen {

namespace {

using namespace std::chrono_literals;

std::string get(const std::string& target, const std::string& host, const std::string& extra = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n" + extra + "\r\n";
}

// Reads until the peer closes; false when `wait` passes first.
bool readsUntilClosed(int fd, std::chrono::milliseconds wait, std::string* got = nullptr) {
  auto until = std::chrono::steady_clock::now() + wait;
  char buf[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return true;
    if (got) got->append(buf, static_cast<size_t>(n));
  }
}

TEST(ServerLoop, PipelinedRequestsAreAnsweredInOrder) {
  harness::tempDir root;
  harness::engine e(root.path());
  const std::string h = e.host();
  std::string batch = get("/favicon.ico", h) + get("/nowhere", h) +
                      "HEAD /nowhere HTTP/1.1\r\nHost: " + h + "\r\n\r\n" +
                      "PUT /x HTTP/1.1\r\nHost: " + h + "\r\n\r\n" +
                      get("/api/list/", "evil.example") +
                      get("/favicon.ico", h, "Connection: close\r\n") + get("/never", h);
  std::string raw = harness::rawExchange(e.port(), batch);
  // parseReplies cannot tell a HEAD answer; split it off by hand.
  size_t headStart = raw.find("HTTP/1.1 404", raw.find("not found"));
  ASSERT_NE(headStart, std::string::npos) << raw;
  size_t headEnd = raw.find("\r\n\r\n", headStart) + 4;
  auto before = harness::parseReplies(raw.substr(0, headStart));
  auto after = harness::parseReplies(raw.substr(headEnd));
  ASSERT_EQ(before.size(), 2u) << raw;
  EXPECT_EQ(before[0].status, 204);
  EXPECT_EQ(before[1].body, "not found");
  ASSERT_EQ(after.size(), 3u) << raw;
  EXPECT_EQ(after[0].status, 405);
  EXPECT_EQ(after[1].status, 403);
  EXPECT_EQ(after[2].status, 204);  // and nothing after the request that asked to close
}

TEST(ServerLoop, MalformedRequestsGet400AndClose) {
  harness::tempDir root;
  harness::engine e(root.path());
  const int idleThreads = harness::idleThreadCount(e);
  const std::string h = "Host: " + e.host() + "\r\n";
  struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"garbage line", "GARBAGE\r\n\r\n"},
      {"no target", "GET\r\n\r\n"},
      {"no version", "GET /\r\n" + h + "\r\n"},
      {"bad version", "GET / HTTP/x.y\r\n" + h + "\r\n"},
      {"bad method token", "G(T / HTTP/1.1\r\n" + h + "\r\n"},
      {"leading blank", " GET / HTTP/1.1\r\n" + h + "\r\n"},
      {"NUL in target", std::string("GET /a\0b HTTP/1.1\r\n", 19) + h + "\r\n"},
      {"tab in target", "GET /a\tb HTTP/1.1\r\n" + h + "\r\n"},
      {"relative target", "GET favicon.ico HTTP/1.1\r\n" + h + "\r\n"},
      {"bad escape in path", "GET /a%zz HTTP/1.1\r\n" + h + "\r\n"},
      {"header without colon", "GET / HTTP/1.1\r\n" + h + "Broken header\r\n\r\n"},
      {"blank before colon", "GET / HTTP/1.1\r\n" + h + "X-A : 1\r\n\r\n"},
      {"transfer coding not ending in chunked", "POST /api/save HTTP/1.1\r\n" + h +
                                                    "Transfer-Encoding: gzip\r\n\r\n" +
                                                    get("/favicon.ico", e.host())},
      {"two lengths",
       "POST /x HTTP/1.1\r\n" + h + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab"},
      {"length with chunked",
       "POST /x HTTP/1.1\r\n" + h +
           "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
      {"bad length", "POST /x HTTP/1.1\r\n" + h + "Content-Length: -1\r\n\r\n"},
      {"two hosts", "GET /favicon.ico HTTP/1.1\r\n" + h + h + "\r\n"},
      {"a foreign host after ours",
       "GET /favicon.ico HTTP/1.1\r\n" + h + "Host: evil.example\r\n\r\n"},
      {"a coding before chunked",
       "POST /x HTTP/1.1\r\n" + h + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n"},
      {"chunked twice",
       "POST /x HTTP/1.1\r\n" + h + "Transfer-Encoding: chunked, chunked\r\n\r\n0\r\n\r\n"},
      {"chunked in two fields", "POST /x HTTP/1.1\r\n" + h +
                                    "Transfer-Encoding: chunked\r\nTransfer-Encoding: "
                                    "chunked\r\n\r\n0\r\n\r\n"},
      {"a word ending in chunked",
       "POST /x HTTP/1.1\r\n" + h + "Transfer-Encoding: x chunked\r\n\r\n0\r\n\r\n"},
      {"identity", "POST /x HTTP/1.1\r\n" + h + "Transfer-Encoding: identity\r\n\r\n"},
      {"chunked in HTTP/1.0",
       "POST /x HTTP/1.0\r\n" + h + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
  };
  for (const auto& c : cases) {
    auto t0 = std::chrono::steady_clock::now();
    std::string raw = harness::rawExchange(e.port(), c.bytes + get("/favicon.ico", e.host()));
    auto replies = harness::parseReplies(raw);
    ASSERT_EQ(replies.size(), 1u) << c.name << "\n" << raw;
    EXPECT_EQ(replies[0].status, 400) << c.name;
    EXPECT_EQ(replies[0].body, "bad request") << c.name;
    EXPECT_EQ(replies[0].header("Cache-Control"), "no-store") << c.name;
    EXPECT_EQ(replies[0].header("X-Content-Type-Options"), "nosniff") << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s) << c.name;
  }
  EXPECT_EQ(e.get("/favicon.ico").status, 204);
  EXPECT_TRUE(harness::settlesTo(e.pid(), idleThreads, 3s)) << "a connection thread is left behind";
}

TEST(ServerLoop, HeaderTotalIsLimited) {
  harness::tempDir root;
  harness::engine e(root.path());
  const std::string h = "Host: " + e.host() + "\r\n";
  std::string many;
  for (int i = 0; i < 700; ++i)
    many += "X-Filler-" + std::to_string(i) + ": " + std::string(90, 'v') + "\r\n";
  struct {
    const char* name;
    std::string bytes;
    int status;
  } cases[] = {
      {"one long header",
       "GET /nowhere HTTP/1.1\r\n" + h + "X-Big: " + std::string(70000, 'a') + "\r\n\r\n", 431},
      {"many headers", "GET /nowhere HTTP/1.1\r\n" + h + many + "\r\n", 431},
      {"long request line", "GET /" + std::string(65560, 'a') + " HTTP/1.1\r\n" + h + "\r\n", 431},
      {"under the limit",
       "GET /nowhere HTTP/1.1\r\n" + h + "X-Big: " + std::string(60000, 'a') +
           "\r\nConnection: close\r\n\r\n",
       404},
  };
  const int idleThreads = harness::idleThreadCount(e);
  for (const auto& c : cases) {
    auto replies = harness::parseReplies(harness::rawExchange(e.port(), c.bytes));
    ASSERT_EQ(replies.size(), 1u) << c.name;
    EXPECT_EQ(replies[0].status, c.status) << c.name;
    EXPECT_EQ(replies[0].header("Cache-Control"), "no-store") << c.name;
    EXPECT_EQ(replies[0].header("X-Content-Type-Options"), "nosniff") << c.name;
  }
  EXPECT_TRUE(harness::settlesTo(e.pid(), idleThreads, 3s)) << "a connection thread is left behind";
}

TEST(ServerLoop, BodiesThatStopHalfWay) {
  harness::tempDir root;
  harness::engine e(root.path());
  // A GET's body is never read: the answer comes and the connection ends.
  int fd = harness::connectLoopback(e.port());
  std::string req =
      "GET /favicon.ico HTTP/1.1\r\nHost: " + e.host() + "\r\nContent-Length: 100\r\n\r\nhalf";
  ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
  std::string got;
  EXPECT_TRUE(readsUntilClosed(fd, 3s, &got));
  ::close(fd);
  EXPECT_EQ(got.rfind("HTTP/1.1 204", 0), 0u) << got;

  const std::string token = e.token();
  ASSERT_FALSE(token.empty()) << "the page carries no token";
  for (const std::string& framing : {std::string("Content-Length: 100\r\n\r\nhalf"),
                                     std::string("Transfer-Encoding: chunked\r\n\r\n64\r\nhalf")}) {
    fd = harness::connectLoopback(e.port());
    req = "POST /api/save HTTP/1.1\r\nHost: " + e.host() + "\r\nX-Tavlen-Token: " + token + "\r\n" +
          framing;
    ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    got.clear();
    EXPECT_TRUE(readsUntilClosed(fd, 3s, &got));
    ::close(fd);
    auto replies = harness::parseReplies(got);
    ASSERT_EQ(replies.size(), 1u) << got;
    EXPECT_EQ(replies[0].status, 413);
    EXPECT_EQ(replies[0].body, R"({"error":"内容太大"})");
  }
}

// A body that stops coming is answered 413 once the request deadline (60 s from the first
// byte) has passed, and the connection ends.
TEST(ServerLoop, StalledBodyGets413AtTheRequestDeadline) {
  harness::tempDir root;
  harness::engine e(root.path());
  const std::string token = e.token();
  ASSERT_FALSE(token.empty()) << "the page carries no token";
  int fd = harness::connectLoopback(e.port());
  ASSERT_GE(fd, 0);
  const auto t0 = std::chrono::steady_clock::now();
  const std::string req = "POST /api/save HTTP/1.1\r\nHost: " + e.host() +
                          "\r\nX-Tavlen-Token: " + token +
                          "\r\nContent-Length: 100\r\n\r\n{\"path\":";
  ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
  EXPECT_EQ(e.get("/favicon.ico").status, 204) << "others are served meanwhile";
  std::string got;
  EXPECT_TRUE(readsUntilClosed(fd, 75s, &got));
  const auto took = std::chrono::steady_clock::now() - t0;
  ::close(fd);
  auto replies = harness::parseReplies(got);
  ASSERT_EQ(replies.size(), 1u) << got;
  EXPECT_EQ(replies[0].status, 413);
  EXPECT_EQ(replies[0].body, R"({"error":"内容太大"})");
  EXPECT_GE(took, 59500ms);
  EXPECT_LT(took, 65s);
}

TEST(ServerLoop, HostilePathsAndQueries) {
  harness::tempDir root;
  root.write("a.md", "# a\n");
  harness::tempDir outside;
  outside.write("secret.md", "SECRET");
  root.symlink(outside.path(), "out");
  root.symlink("loop", "loop");
  harness::engine e(root.path());
  const std::string rel =
      "../" + outside.path().substr(outside.path().rfind('/') + 1) + "/secret.md";
  for (const std::string& target : std::vector<std::string>{"/view/" + rel,
                                                            "/view/%2e%2e/" + rel.substr(3),
                                                            "/view/%2E%2E%2F" + rel.substr(3),
                                                            "/raw?path=" + rel,
                                                            "/raw?path=%2e%2e%2f" + rel.substr(3),
                                                            "/api/file?path=" + rel,
                                                            "/api/file?path=out/secret.md",
                                                            "/view/out/secret.md",
                                                            "/api/file?path=a.md%00.txt",
                                                            "/api/file?path=%00",
                                                            "/view/a.md%00",
                                                            "/raw?path=\xFF\xFE",
                                                            "/view/\xC3\x28",
                                                            "/api/file?path=loop",
                                                            "/view/loop/x",
                                                            "/api/stat?path=" + rel,
                                                            "/api/chunk?path=" + rel,
                                                            "/api/list?x=%FF%00;y",
                                                            "/api/search?q=%00%FF",
                                                            std::string("/\x7F"),
                                                            "/%00"}) {
    auto r = e.get(target);
    EXPECT_GE(r.status, 200) << target;
    EXPECT_LT(r.status, 500) << target;
    EXPECT_EQ(r.body.find("SECRET"), std::string::npos) << target;
  }
  EXPECT_EQ(e.get("/favicon.ico").status, 204);
}

// A client that sends its header too slowly is cut off once the header deadline has passed,
// without an answer, and without holding up anyone else.
TEST(ServerLoop, SlowHeaderIsCutAtTheDeadline) {
  harness::tempDir root;
  harness::engine e(root.path());
  const int idleThreads = harness::idleThreadCount(e);
  int fd = harness::connectLoopback(e.port());
  ASSERT_GE(fd, 0);
  auto t0 = std::chrono::steady_clock::now();
  std::string part = "GET /favicon.ico HTTP/1.1\r\nHost: ";
  ::send(fd, part.data(), part.size(), MSG_NOSIGNAL);
  std::string got;
  std::thread drip([&] {
    for (int i = 0; i < 24; ++i) {
      std::this_thread::sleep_for(500ms);
      if (::send(fd, "1", 1, MSG_NOSIGNAL) <= 0) break;
    }
  });
  EXPECT_EQ(e.get("/favicon.ico").status, 204) << "others are served meanwhile";
  EXPECT_TRUE(readsUntilClosed(fd, 14s, &got));
  auto took = std::chrono::steady_clock::now() - t0;
  drip.join();
  ::close(fd);
  EXPECT_EQ(got, "");
  EXPECT_GE(took, 9500ms);
  EXPECT_LT(took, 12s);
  EXPECT_TRUE(harness::settlesTo(e.pid(), idleThreads, 1s));
}

TEST(ServerLoop, ShutdownClosesEveryConnection) {
  harness::tempDir root;
  harness::engine e(root.path());
  const int idleThreads = harness::idleThreadCount(e);
  std::vector<int> fds;
  for (int i = 0; i < 5; ++i) {
    int fd = harness::connectLoopback(e.port());
    ASSERT_GE(fd, 0);
    std::string part = i % 2 ? std::string("GET /x HTTP/1.1\r\n") : get("/favicon.ico", e.host());
    ::send(fd, part.data(), part.size(), MSG_NOSIGNAL);
    fds.push_back(fd);
  }
  // Every connection has its thread.
  ASSERT_TRUE(
      harness::eventually([&] { return harness::threadCount(e.pid()) >= idleThreads + 5; }));
  EXPECT_EQ(e.stop(SIGTERM, 2s), 0);
  for (int fd : fds) {
    EXPECT_TRUE(readsUntilClosed(fd, 1s));
    ::close(fd);
  }
}

TEST(ServerLoop, KeepAliveAndHTTP10) {
  harness::tempDir root;
  harness::engine e(root.path());
  // HTTP/1.0 without keep-alive: one answer, then the connection ends.
  int fd = harness::connectLoopback(e.port());
  std::string req = "GET /favicon.ico HTTP/1.0\r\nHost: " + e.host() + "\r\n\r\n";
  ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
  std::string got;
  EXPECT_TRUE(readsUntilClosed(fd, 2s, &got));
  ::close(fd);
  EXPECT_EQ(got, "HTTP/1.0 204 No Content\r\n\r\n");

  // HTTP/1.1 stays open between requests sent one after another.
  fd = harness::connectLoopback(e.port());
  for (int i = 0; i < 3; ++i) {
    req = get("/nowhere", e.host());
    ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    got.clear();
    EXPECT_FALSE(readsUntilClosed(fd, 200ms, &got));
    EXPECT_EQ(harness::parseReplies(got).size(), 1u) << i;
  }
  ::close(fd);
}

}  // namespace

}  // namespace tavlen
