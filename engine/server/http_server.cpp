// Beast under C++20 with g++ 12 needs <utility> before it; kept first on purpose.
// clang-format off
#include <utility>
// clang-format on

#include "server/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http.hpp>
#include <cerrno>
#include <chrono>
#include <limits>
#include <memory>
#include <thread>

#include "base/ascii.h"
#include "base/log.h"
#include "base/respond.h"
#include "base/server_state.h"
#include "server/connection_registry.h"
#include "server/gate.h"
#include "server/peer_owner.h"
#include "server/socket_stream.h"

namespace tavlen {

namespace beast = boost::beast;
namespace http = beast::http;
using clock_type = std::chrono::steady_clock;

namespace {

constexpr auto kHeaderTime = std::chrono::seconds(10);
constexpr auto kRequestTime = std::chrono::seconds(60);
constexpr auto kWriteTime = std::chrono::seconds(120);
constexpr auto kIdleTime = std::chrono::seconds(90);
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr auto kLingerQuiet = std::chrono::milliseconds(500);
constexpr auto kFirstBytesGrace = std::chrono::milliseconds(500);
constexpr size_t kHeaderLimit = 65536;
constexpr size_t kReadPiece = 16384;
constexpr size_t kFilePiece = 131072;  // bytes of a file body sent under one write deadline
constexpr int kPortsTried = 60;

connectionRegistry gRegistry;
// Opened with the process, so that the engine's descriptors hold still once it serves.
peerOwnerLookup gOwners;

struct connection {
  openConnection entry;
  socketStream stream;
  bool foreign = false;  // another user's socket: refused before anything is read
  beast::flat_buffer buffer;
  clock_type::time_point acceptedAt = clock_type::now();

  explicit connection(int fd) : stream(fd) { entry.fd = fd; }
};

// Where the file cannot be sent straight from its descriptor: the bytes from `at` to `end` go in
// pieces read at their offsets, each under its own write deadline.
bool copyFileBody(connection& c, int fd, off_t at, off_t end) {
  std::unique_ptr<char[]> piece(new char[kFilePiece]);
  while (at < end) {
    const size_t want = static_cast<size_t>(std::min<off_t>(kFilePiece, end - at));
    const ssize_t n = ::pread(fd, piece.get(), want, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    c.stream.expiresAfter(kWriteTime);
    beast::error_code ec;
    boost::asio::write(c.stream, boost::asio::buffer(piece.get(), static_cast<size_t>(n)), ec);
    if (ec) return false;
    at += n;
  }
  return true;
}

bool cannotSendFile(const beast::error_code& ec) {
  return ec.category() == boost::system::system_category() &&
         (ec.value() == EINVAL || ec.value() == ENOSYS);
}

// A file body goes from its descriptor to the socket by the kernel, a piece at a time under its
// own write deadline, so that a connection holds none of the file's bytes whatever its size
// and a slow reader that keeps taking bytes is served to the end. False when the file ended
// before the announced length (it shrank meanwhile) or the client stopped taking bytes; a file
// that grew sends no more than announced.
bool writeFileBody(connection& c, const fileBody& f) {
  off_t at = static_cast<off_t>(f.offset);
  const off_t end = at + static_cast<off_t>(f.length);
  while (at < end) {
    const off_t pieceEnd = std::min<off_t>(end, at + static_cast<off_t>(kFilePiece));
    c.stream.expiresAfter(kWriteTime);
    while (at < pieceEnd) {
      beast::error_code ec;
      const size_t n = c.stream.sendFile(f.fd.get(), at, static_cast<size_t>(pieceEnd - at), ec);
      if (cannotSendFile(ec)) return copyFileBody(c, f.fd.get(), at, end);
      if (ec || n == 0) return false;
    }
  }
  return true;
}

// Holds one of the registry's slots for sending a file body while it lives, when one is wanted
// and free.
class fileBodySlot {
 public:
  explicit fileBodySlot(bool wanted) : held_(wanted && gRegistry.beginFileBody()) {}
  ~fileBodySlot() {
    if (held_) gRegistry.endFileBody();
  }
  fileBodySlot(const fileBodySlot&) = delete;
  fileBodySlot& operator=(const fileBodySlot&) = delete;
  bool held() const { return held_; }

 private:
  bool held_;
};

// The answer's body is moved out, so that it is not held twice while it is sent. The head of
// an answer with a file body is held back to leave with the file's first bytes. An answer
// whose file body could not be sent whole ends its connection: the client sees a short body.
// When as many file bodies as the registry allows are under way, the answer is a refusal, so
// that slow downloads never take the connections everyone else needs.
void writeAnswer(connection& c, answer& a, unsigned version, bool headOnly) {
  const bool withFile = a.file && !headOnly && a.file->length > 0;
  const fileBodySlot slot(withFile);
  if (withFile && !slot.held()) {
    sendText(a, 503, "too many downloads");
    a.set("Retry-After", "1");
    a.closeAfter = true;
  }
  http::response<http::string_body> res;
  res.version(version);
  res.result(static_cast<unsigned>(a.status));
  for (const auto& h : a.headers) res.insert(h.name, h.value);
  if (!headOnly) res.body() = std::move(a.body);
  c.stream.expiresAfter(kWriteTime);
  c.stream.holdForMore(slot.held());
  beast::error_code ec;
  http::write(c.stream, res, ec);
  c.stream.holdForMore(false);
  if (slot.held() && (ec || !writeFileBody(c, *a.file))) a.closeAfter = true;
}

// After an early answer the client may still be sending: stop writing, read and drop what
// comes (at most kLingerTime, and only while bytes keep arriving), so that the answer is not
// lost to a reset. The connection thread closes the socket afterwards.
void lingeringClose(connection& c) {
  c.stream.shutdownSend();
  const auto until = clock_type::now() + kLingerTime;
  char sink[16384];
  while (clock_type::now() < until) {
    c.stream.expiresAt(std::min(until, clock_type::now() + kLingerQuiet));
    beast::error_code ec;
    c.stream.read_some(boost::asio::buffer(sink), ec);
    if (ec) break;
  }
}

// Answers with a plain text of the server's own and ends the connection.
void refuse(connection& c, int status, std::string_view text, unsigned version) {
  answer a;
  sendText(a, status, text);
  writeAnswer(c, a, version, false);
  lingeringClose(c);
}

// Framing the parser reads without doubt: one Host header at most, and no transfer coding
// but a lone "chunked" in HTTP/1.1 (any other would be read as a body without framing and
// its bytes parsed as the next request).
bool framingIsSound(const http::request_parser<http::empty_body>& p) {
  const auto& head = p.get();
  if (head.count(http::field::host) > 1) return false;
  const size_t codings = head.count(http::field::transfer_encoding);
  if (codings == 0) return true;
  if (codings > 1 || head.version() < 11) return false;
  const auto value = head[http::field::transfer_encoding];
  std::string_view te(value.data(), value.size());
  while (!te.empty() && (te.front() == ' ' || te.front() == '\t')) te.remove_prefix(1);
  while (!te.empty() && (te.back() == ' ' || te.back() == '\t')) te.remove_suffix(1);
  return asciiLower(te) == "chunked";
}

// The request target forms served: origin form ("/path?query"), absolute form
// ("http://host/path") and the asterisk form; anything else is a malformed request.
bool acceptableTarget(std::string_view t) {
  return t.starts_with('/') || t == "*" || t.starts_with("http://") || t.starts_with("https://");
}

bool isParseError(const beast::error_code& ec) {
  return ec.category() == make_error_code(http::error::bad_target).category();
}

// Reads the first bytes of the next request. The connection counts as idle only while it waits
// for them (bytes already there are taken at once), so that under pressure a connection whose
// request has come is never closed unanswered. A new connection is given a moment first: its
// request may still be on its way, and closing it then would leave its client unanswered.
bool readRequestStart(connection& c, bool first, clock_type::time_point deadline) {
  beast::error_code ec;
  size_t n = c.stream.readReady(c.buffer.prepare(kReadPiece), ec);
  if (!ec && n == 0 && first) {
    c.stream.expiresAt(std::min(deadline, c.acceptedAt + kFirstBytesGrace));
    if (c.stream.awaitReadable(ec)) {
      n = c.stream.readReady(c.buffer.prepare(kReadPiece), ec);
    } else if (ec == beast::error::timeout) {
      ec = {};
    }
    c.stream.expiresAt(deadline);
  }
  if (!ec && n == 0) {
    gRegistry.markIdle(&c.entry);
    const bool readable = c.stream.awaitReadable(ec);
    if (!gRegistry.markBusy(&c.entry) || !readable) return false;
    n = c.stream.readReady(c.buffer.prepare(kReadPiece), ec);
  }
  if (ec || n == 0) return false;
  c.buffer.commit(n);
  return true;
}

void serveConnection(const server& s, connection& c) {
  for (bool first = true;; first = false) {
    clock_type::time_point start = first ? c.acceptedAt : clock_type::now();
    if (c.buffer.size() == 0) {
      // Idle until the first byte of the next request (the first request's wait counts
      // towards its header time). Under pressure, idle connections are the first closed.
      const clock_type::time_point deadline = start + (first ? kHeaderTime : kIdleTime);
      c.stream.expiresAt(deadline);
      if (!readRequestStart(c, first, deadline)) return;
      if (!first) start = clock_type::now();
    }

    http::request_parser<http::empty_body> hp;
    hp.header_limit(kHeaderLimit);
    hp.body_limit((std::numeric_limits<std::uint64_t>::max)());
    c.stream.expiresAt(start + kHeaderTime);
    beast::error_code ec;
    const size_t headerBytes = http::read_header(c.stream, c.buffer, hp, ec);
    if (ec == http::error::header_limit || (!ec && headerBytes > kHeaderLimit))
      return refuse(c, 431, "request header fields too large", 11);
    // The peer left, went quiet past the deadline, or the server shuts down: no answer.
    if (ec == http::error::end_of_stream || (ec && !isParseError(ec))) return;
    if (ec) return refuse(c, 400, "bad request", 11);
    auto& head = hp.get();
    const unsigned version = head.version();
    if (!framingIsSound(hp)) return refuse(c, 400, "bad request", version);

    request r;
    r.method = std::string(head.method_string());
    r.target = std::string(head.target());
    if (!acceptableTarget(r.target) || !parseTarget(r).ok())
      return refuse(c, 400, "bad request", version);
    if (r.target.starts_with("http://") || r.target.starts_with("https://")) {
      std::string_view t = r.target;
      t.remove_prefix(t.find("//") + 2);
      r.headers.push_back({"Host", std::string(t.substr(0, t.find('/')))});
    }
    for (const auto& f : head)
      r.headers.push_back({std::string(f.name_string()), std::string(f.value())});

    headVerdict verdict = judgeHead(s, r);
    const bool hasBody = hp.chunked() || (hp.content_length() && *hp.content_length() > 0);
    if (!verdict.admitted) {
      writeAnswer(c, verdict.early, version, r.method == "HEAD");
      if (hasBody) return lingeringClose(c);
      if (!hp.keep_alive()) return;
      continue;
    }

    if (!verdict.wantsBody) {
      // GET and HEAD never use a body: answer, and never read what was sent as one.
      answer a;
      serveRequest(s, r, a);
      writeAnswer(c, a, version, r.method == "HEAD");
      if (hasBody) return lingeringClose(c);
      if (a.closeAfter || !hp.keep_alive()) return;
      continue;
    }

    bool keepAlive = hp.keep_alive();
    if (hasBody) {
      if (hp.content_length() && *hp.content_length() > kMaxBodyBytes) {
        answer a;
        answerBodyTooLarge(a);
        writeAnswer(c, a, version, false);
        return lingeringClose(c);
      }
      auto expect = head.find(http::field::expect);
      if (expect != head.end() && beast::iequals(expect->value(), "100-continue")) {
        http::response<http::empty_body> cont{http::status::continue_, version};
        c.stream.expiresAfter(kWriteTime);
        http::write(c.stream, cont, ec);
        if (ec) return;
      }
      http::request_parser<http::string_body> bp{std::move(hp)};
      bp.body_limit(kMaxBodyBytes);
      c.stream.expiresAt(start + kRequestTime);
      http::read(c.stream, c.buffer, bp, ec);
      if (ec) {
        // A body that cannot be read whole (too large, cut off, too slow) gets 413.
        answer a;
        answerBodyTooLarge(a);
        writeAnswer(c, a, version, false);
        return lingeringClose(c);
      }
      r.body = std::move(bp.get().body());
      keepAlive = bp.keep_alive();
    }
    answer a;
    serveRequest(s, r, a);
    writeAnswer(c, a, version, false);
    if (a.closeAfter || !keepAlive) return;
  }
}

void connectionThread(const server* s, connection* c) {
  try {
    if (c->foreign)
      refuse(*c, 403, "forbidden user", 11);
    else
      serveConnection(*s, *c);
  } catch (...) {
    // A connection that fails outside a handler is simply dropped.
  }
  // Out of the registry before the descriptor is closed, so that shutdown never reaches a
  // descriptor already reused.
  gRegistry.remove(&c->entry);
  ::close(c->entry.fd);
  delete c;
}

// Starts serving an accepted socket on a thread of its own; a connection that cannot be set
// up is dropped and the server goes on.
void admit(const server& s, int fd) {
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::unique_ptr<connection> c;
  try {
    c = std::make_unique<connection>(fd);
  } catch (...) {
    ::close(fd);
    return;
  }
  auto owner = gOwners.ownerOf(fd);
  c->foreign = !owner.ok() || owner.value() != ::geteuid();
  if (!owner.ok()) {
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true))
      logLine("connection refused, its user is unknown: " + owner.message());
  }
  if (!gRegistry.add(&c->entry)) {
    ::close(fd);
    return;
  }
  try {
    std::thread(connectionThread, &s, c.get()).detach();
    static_cast<void>(c.release());  // the connection's thread owns it now
  } catch (...) {
    gRegistry.remove(&c->entry);
    ::close(fd);
  }
}

}  // namespace

result<boundListener> bindLoopback(long long startPort) {
  for (int k = 0; k < kPortsTried; ++k) {
    // Only ports 0..65535 exist; the others of the range count as taken.
    if (startPort < -k || startPort > 65535 - k) continue;
    const long long p = startPort + k;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(p));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::listen(fd, 512) == 0) {
      socklen_t len = sizeof addr;
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
      return boundListener{fd, static_cast<int>(ntohs(addr.sin_port))};
    }
    ::close(fd);
  }
  return status::failure(errorCode::conflict, "no free port");
}

status serveConnections(const server& s, int listenFd) {
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  if (!gRegistry.start(listenFd, connectionCap(files.rlim_cur))) return status::success();
  for (;;) {
    // Room is made only for a connection that is waiting: until one comes, idle connections
    // stay open; at the cap it waits in the listener's backlog until one is closed.
    pollfd waiting{listenFd, POLLIN, 0};
    while (::poll(&waiting, 1, -1) < 0 && errno == EINTR) {
    }
    if (!gRegistry.waitForRoom()) return status::success();
    int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
      admit(s, fd);
      continue;
    }
    if (gRegistry.stopping()) return status::success();
    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
      gRegistry.relievePressure();
    else if (errno != EINTR && errno != ECONNABORTED)
      return status::fromErrno("accept", errno);
  }
}

void shutdownServer() { gRegistry.stop(); }

}  // namespace tavlen
