// Who is on the other end of a loopback connection: both lookups find the connecting socket's
// owner on real sockets, the /proc/net/tcp reader on a table of its own, and an engine that
// refuses another user's connections before reading a byte of them.
#include "server/peer_owner.h"

#include <arpa/inet.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/file_io.h"
#include "harness.h"

namespace tavlen {

namespace {

// Differs from uid 0, which the test using it requires of its own process, so the client is a
// different user.
constexpr uid_t kNobody = 65534;

// Address and port are stored in network byte order, as the socket calls expect. Port 0 asks the
// kernel to choose a free one at bind.
sockaddr_in loopbackEnd(unsigned port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  return a;
}

// A connection made to a listener of this process: both ends open.
struct loopbackConnection {
  int listener = -1, client = -1, served = -1;
  sockaddr_in ours{}, theirs{};  // the served end's address and its peer's

  loopbackConnection() {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Bound with port 0, then overwritten by `getsockname` with the port the kernel chose, which
    // the client needs to connect.
    sockaddr_in any = loopbackEnd(0);
    socklen_t len = sizeof any;
    ::bind(listener, reinterpret_cast<sockaddr*>(&any), sizeof any);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&any), &len);
    // One thread can do both ends: the kernel completes the connection into the listener's
    // backlog, so the connect returns before `accept4` is called.
    client = harness::connectLoopback(ntohs(any.sin_port));
    served = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    // `getsockname` and `getpeername` write the real length back through `len`, so it is set again
    // before each call.
    len = sizeof ours;
    ::getsockname(served, reinterpret_cast<sockaddr*>(&ours), &len);
    len = sizeof theirs;
    ::getpeername(served, reinterpret_cast<sockaddr*>(&theirs), &len);
  }
  // The destructor closes the three descriptors, so a copy of this object would close them twice.
  ~loopbackConnection() {
    ::close(served);
    ::close(client);
    ::close(listener);
  }
};

TEST(PeerOwner, BothLookupsFindTheConnectingSocket) {
  loopbackConnection c;
  ASSERT_GE(c.served, 0);
  int netlink = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  ASSERT_GE(netlink, 0);
  // The socket looked up is the client's, so its local address is `theirs` and its remote address
  // is `ours`. Swapped arguments would name the served socket, which has the same owner here; the
  // test of table lines tells the two apart by uid.
  auto diag = socketOwnerBySockDiag(netlink, 7, c.theirs, c.ours);
  ASSERT_TRUE(diag.ok()) << diag.message();
  EXPECT_EQ(diag.value(), ::geteuid());
  // Read while both ends are open, so the connection is listed. The same text serves the failing
  // lookup below.
  auto table = readWholeFile("/proc/net/tcp");
  ASSERT_TRUE(table.ok()) << table.message();
  auto listed = socketOwnerInTable(table.value(), c.theirs, c.ours);
  ASSERT_TRUE(listed.ok()) << listed.message();
  EXPECT_EQ(listed.value(), ::geteuid());
  peerOwnerLookup lookup;
  auto owner = lookup.ownerOf(c.served);
  ASSERT_TRUE(owner.ok()) << owner.message();
  EXPECT_EQ(owner.value(), ::geteuid());

  // No socket has this address pair: the client's port on another port of ours.
  sockaddr_in elsewhere = c.ours;
  // Flipping the lowest bit gives a neighbouring port that always differs and stays within 16
  // bits: 40000 becomes 40001, and 40001 becomes 40000.
  elsewhere.sin_port = htons(static_cast<uint16_t>(ntohs(c.ours.sin_port) ^ 1));
  EXPECT_FALSE(socketOwnerBySockDiag(netlink, 8, c.theirs, elsewhere).ok());
  EXPECT_FALSE(socketOwnerInTable(table.value(), c.theirs, elsewhere).ok());
  ::close(netlink);
}

TEST(PeerOwner, TableLines) {
  const std::string table =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
      "timeout inode\n"
      "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0   "
      "     0 11 1 0000000000000000 100 0 0 10 0\n"
      "   1: 0100007F:D431 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1000   "
      "     0 12 1 0000000000000000 20 4 30 10 -1\n"
      "   2: 0100007F:1F90 0100007F:D431 01 00000000:00000000 00:00000000 00000000     0   "
      "     0 13 1 0000000000000000 20 4 30 10 -1\n"
      "   3: 0100007F:D432 0100007F:1F90 01 00000000\n";
  struct {
    const char* name;
    unsigned localPort, remotePort;
    bool found;
    uid_t uid;
  } cases[] = {
      {"the connecting socket", 54321, 8080, true, 1000},
      {"the accepted socket", 8080, 54321, true, 0},
      {"a pair nobody has", 54321, 8081, false, 0},
      {"a cut line", 54322, 8080, false, 0},
  };
  for (const auto& c : cases) {
    auto owner = socketOwnerInTable(table, loopbackEnd(c.localPort), loopbackEnd(c.remotePort));
    // Fatal on a mismatch, so `value()` below is not reached for a lookup that failed.
    ASSERT_EQ(owner.ok(), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(owner.value(), c.uid) << c.name;
    }
  }
  // The zero address and port equal the remote column of row 0, yet a listening socket must not be
  // taken for a connection's owner.
  sockaddr_in unbound{};
  unbound.sin_family = AF_INET;
  EXPECT_FALSE(socketOwnerInTable(table, loopbackEnd(8080), unbound).ok()) << "a listener";
  EXPECT_FALSE(socketOwnerInTable("", loopbackEnd(54321), loopbackEnd(8080)).ok());
}

// Sends `bytes` to the engine from a child process running as `uid` and returns what came
// back until the engine closed. The child makes only system calls after the fork.
std::string exchangeAs(uid_t uid, int port, const std::string& bytes) {
  int out[2];
  if (::pipe(out) != 0) return "";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    // Groups and gid go first: once `setuid` has given up the super-user's rights, the process may
    // no longer change them.
    if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(3);
    const int fd = harness::connectLoopback(port);
    if (fd < 0) ::_exit(4);
    // A failed send ends the loop but not the exchange, since the engine may answer and close
    // before the request has gone out. MSG_NOSIGNAL turns a closed connection into an error
    // return; a SIGPIPE would kill the child and fail the exit check below.
    for (size_t off = 0; off < bytes.size();) {
      const ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
      if (n <= 0) break;
      off += static_cast<size_t>(n);
    }
    char buf[4096];
    // Waits up to ten seconds for each piece. A timeout also leaves the loop, and the child then
    // exits with 0, so the caller judges by the bytes received.
    for (pollfd p{fd, POLLIN, 0}; ::poll(&p, 1, 10000) > 0;) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0 || ::write(out[1], buf, static_cast<size_t>(n)) != n) break;
    }
    ::_exit(0);
  }
  ::close(out[1]);
  std::string got;
  char buf[4096];
  // The read ends only when no write end is open, which is why the parent closed its own copy
  // first. Draining the pipe before `waitpid` keeps a child with a long reply from blocking on a
  // full pipe while the parent waits for it.
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
    got.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  int st = 0;
  ::waitpid(pid, &st, 0);
  // Exit code 3 means the change of user failed and 4 means no connection, which separates a
  // broken client from a refusal by the engine.
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "the client as uid " << uid << " failed";
  return got;
}

TEST(PeerOwner, AnotherUsersConnectionIsRefusedBeforeAnythingIsRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs the super-user";
  harness::tempDir root;
  root.write("a.md", "SECRET\n");
  harness::engine e(root.path());
  // Fetched as the engine's own user, so the save below carries a valid token and its 403 must
  // come from the user check.
  const std::string token = e.token();
  ASSERT_FALSE(token.empty()) << "the page carries no token";
  const std::string host = "Host: " + e.host() + "\r\n";
  const std::string save = R"({"path":"a.md","content":"taken\n","baseMtime":0})";
  struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"the page", "GET / HTTP/1.1\r\n" + host + "\r\n"},
      {"a document", "GET /api/file?path=a.md HTTP/1.1\r\n" + host + "\r\n"},
      {"a raw file", "GET /raw?path=a.md HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n"},
      {"a save with the token", "POST /api/save HTTP/1.1\r\n" + host + "X-Tavlen-Token: " + token +
                                    "\r\nContent-Length: " + std::to_string(save.size()) +
                                    "\r\n\r\n" + save},
      {"nothing at all", ""},
  };
  for (const auto& c : cases) {
    // The case with no bytes shows the order: its 403 arrives though no request was ever sent, so
    // the refusal cannot depend on reading one.
    const std::string raw = exchangeAs(kNobody, e.port(), c.bytes);
    auto replies = harness::parseReplies(raw);
    ASSERT_EQ(replies.size(), 1u) << c.name << "\n" << raw;
    EXPECT_EQ(replies[0].status, 403) << c.name;
    EXPECT_EQ(replies[0].body, "forbidden user") << c.name;
    EXPECT_EQ(replies[0].header("Cache-Control"), "no-store") << c.name;
    // The raw bytes are searched, not just the parsed body, so a leak in a header counts too.
    EXPECT_EQ(raw.find(token), std::string::npos) << c.name;
    EXPECT_EQ(raw.find("SECRET"), std::string::npos) << c.name;
  }
  EXPECT_EQ(root.read("a.md"), "SECRET\n");
  // After the refusals the engine still serves its own user, and the text searched for above does
  // appear in a permitted answer.
  auto mine = e.get("/api/file?path=a.md");
  EXPECT_EQ(mine.status, 200);
  EXPECT_NE(mine.body.find("SECRET"), std::string::npos);
}

}  // namespace

}  // namespace tavlen
