// Asio under C++20 with g++ 12 needs <utility> before it; kept first on purpose.
// clang-format off
#include <utility>
// clang-format on

#include "server/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "base/ascii.h"
#include "base/server_state.h"
#include "server/gate.h"

namespace tavlen {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using clock_type = std::chrono::steady_clock;

namespace {

constexpr auto kHeaderTime = std::chrono::seconds(10);
constexpr auto kRequestTime = std::chrono::seconds(60);
constexpr auto kWriteTime = std::chrono::seconds(120);
constexpr auto kIdleTime = std::chrono::seconds(90);
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr auto kLingerQuiet = std::chrono::milliseconds(500);
constexpr size_t kHeaderLimit = 65536;
constexpr size_t kFilePiece = 131072;  // bytes of a file body read and sent at a time
constexpr int kPortsTried = 60;

// Open connections, so that shutdown can close them all; keyed by the connection's own
// object, never by a file descriptor that may have been reused.
struct connection;
std::mutex gRegistryMu;
std::set<connection*> gRegistry;
std::atomic<bool> gStopping{false};
std::atomic<int> gListenFd{-1};

struct connection {
  asio::io_context ioc;
  beast::tcp_stream stream{ioc};
  beast::flat_buffer buffer;
  int fd;

  explicit connection(int nativeFd) : fd(nativeFd) { stream.socket().assign(tcp::v4(), nativeFd); }
};

bool registerConnection(connection* c) {
  std::lock_guard lock(gRegistryMu);
  if (gStopping) return false;
  gRegistry.insert(c);
  return true;
}

void unregisterConnection(connection* c) {
  std::lock_guard lock(gRegistryMu);
  gRegistry.erase(c);
}

// Runs one asynchronous operation on the connection's own context to completion.
template <class Start>
beast::error_code runOp(connection& c, Start start, size_t* bytes = nullptr) {
  beast::error_code result = asio::error::operation_aborted;
  bool done = false;
  start([&](beast::error_code ec, size_t n) {
    result = ec;
    done = true;
    if (bytes) *bytes = n;
  });
  c.ioc.restart();
  c.ioc.run();
  if (!done) return asio::error::operation_aborted;
  return result;
}

// A file body goes out in pieces read at their offsets, each under its own write deadline, so
// that a connection holds one piece whatever the file's size and a slow reader that keeps
// taking bytes is served to the end. False when the file ended before the announced length
// (it shrank meanwhile) or the client stopped taking bytes; a file that grew sends no more
// than announced.
bool writeFileBody(connection& c, const fileBody& f) {
  std::unique_ptr<char[]> piece(new char[kFilePiece]);
  for (uint64_t sent = 0; sent < f.length;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kFilePiece, f.length - sent));
    const ssize_t n = ::pread(f.fd.get(), piece.get(), want, static_cast<off_t>(f.offset + sent));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    c.stream.expires_after(kWriteTime);
    if (runOp(c, [&](auto handler) {
          asio::async_write(c.stream, asio::buffer(piece.get(), static_cast<size_t>(n)), handler);
        }))
      return false;
    sent += static_cast<uint64_t>(n);
  }
  return true;
}

// The answer's body is moved out, so that it is not held twice while it is sent. An answer
// whose file body could not be sent whole ends its connection: the client sees a short body.
void writeAnswer(connection& c, answer& a, unsigned version, bool headOnly) {
  http::response<http::string_body> res;
  res.version(version);
  res.result(static_cast<unsigned>(a.status));
  for (const auto& h : a.headers) res.insert(h.name, h.value);
  if (!headOnly) res.body() = std::move(a.body);
  c.stream.expires_after(kWriteTime);
  const auto ec = runOp(c, [&](auto handler) { http::async_write(c.stream, res, handler); });
  if (a.file && !headOnly && (ec || !writeFileBody(c, *a.file))) a.closeAfter = true;
}

// After an early answer the client may still be sending: stop writing, read and drop what
// comes (at most kLingerTime, and only while bytes keep arriving), then close, so that the
// answer is not lost to a reset.
void lingeringClose(connection& c) {
  beast::error_code ec;
  c.stream.socket().shutdown(tcp::socket::shutdown_send, ec);
  auto until = clock_type::now() + kLingerTime;
  char sink[16384];
  while (clock_type::now() < until) {
    c.stream.expires_at(std::min(until, clock_type::now() + kLingerQuiet));
    size_t n = 0;
    ec = runOp(
        c, [&](auto handler) { c.stream.async_read_some(asio::buffer(sink), handler); }, &n);
    if (ec) break;
  }
  c.stream.socket().close(ec);
}

void plainError(connection& c, int status, const char* text, unsigned version) {
  answer a;
  a.status = status;
  a.set("Content-Type", "text/plain; charset=utf-8");
  a.set("Content-Length", std::to_string(std::strlen(text)));
  a.body = text;
  writeAnswer(c, a, version, false);
}

bool transferEncodingIsChunked(const http::request_parser<http::empty_body>& p) {
  auto it = p.get().find(http::field::transfer_encoding);
  if (it == p.get().end()) return true;
  std::string_view te(it->value().data(), it->value().size());
  while (!te.empty() && (te.back() == ' ' || te.back() == '\t')) te.remove_suffix(1);
  if (te.size() < 7) return false;
  std::string last(te.substr(te.size() - 7));
  return asciiLower(last) == "chunked" && (te.size() == 7 || te[te.size() - 8] == ',' ||
                                           te[te.size() - 8] == ' ' || te[te.size() - 8] == '\t');
}

// The request target forms served: origin form ("/path?query"), absolute form
// ("http://host/path") and the asterisk form; anything else is a malformed request.
bool acceptableTarget(std::string_view t) {
  return t.starts_with('/') || t == "*" || t.starts_with("http://") || t.starts_with("https://");
}

void serveConnection(const server& s, connection& c) {
  bool first = true;
  for (;;) {
    // Idle: wait for the first byte of the next request (the first request has no idle wait).
    clock_type::time_point start = clock_type::now();
    if (!first && c.buffer.size() == 0) {
      c.stream.expires_after(kIdleTime);
      size_t n = 0;
      auto ec = runOp(
          c,
          [&](auto handler) {
            auto buf = c.buffer.prepare(16384);
            c.stream.async_read_some(buf, handler);
          },
          &n);
      if (ec) return;
      c.buffer.commit(n);
      start = clock_type::now();
    }
    first = false;

    http::request_parser<http::empty_body> hp;
    hp.header_limit(kHeaderLimit);
    hp.body_limit((std::numeric_limits<std::uint64_t>::max)());
    c.stream.expires_at(start + kHeaderTime);
    size_t headerBytes = 0;
    auto ec = runOp(
        c, [&](auto handler) { http::async_read_header(c.stream, c.buffer, hp, handler); },
        &headerBytes);
    if (ec == http::error::header_limit || (!ec && headerBytes > kHeaderLimit)) {
      plainError(c, 431, "request header fields too large", 11);
      return lingeringClose(c);
    }
    if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == beast::error::timeout ||
        ec == asio::error::operation_aborted || ec == asio::error::connection_reset ||
        ec == asio::error::bad_descriptor)
      return;
    if (ec) {
      plainError(c, 400, "bad request", 11);
      return lingeringClose(c);
    }
    auto& head = hp.get();
    const unsigned version = head.version();
    if (!transferEncodingIsChunked(hp)) {
      plainError(c, 400, "bad request", version);
      return lingeringClose(c);
    }

    request r;
    r.method = std::string(head.method_string());
    r.target = std::string(head.target());
    if (!acceptableTarget(r.target) || !parseTarget(r).ok()) {
      plainError(c, 400, "bad request", version);
      return lingeringClose(c);
    }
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
        c.stream.expires_after(kWriteTime);
        if (runOp(c, [&](auto handler) { http::async_write(c.stream, cont, handler); })) return;
      }
      http::request_parser<http::string_body> bp{std::move(hp)};
      bp.body_limit(kMaxBodyBytes);
      c.stream.expires_at(start + kRequestTime);
      ec = runOp(c, [&](auto handler) { http::async_read(c.stream, c.buffer, bp, handler); });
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

void connectionThread(const server* s, int fd) {
  connection c(fd);
  if (registerConnection(&c)) {
    try {
      serveConnection(*s, c);
    } catch (...) {
      // A connection that fails outside a handler is simply dropped.
    }
    unregisterConnection(&c);
  }
  beast::error_code ec;
  c.stream.socket().close(ec);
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
  {
    // Under the registry lock, so that a shutdown that came first is seen here and one that
    // comes later finds the listener to close.
    std::lock_guard lock(gRegistryMu);
    if (gStopping) return status::success();
    gListenFd = listenFd;
  }
  for (;;) {
    int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (gStopping) return status::success();
      if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE ||
          errno == ENOBUFS || errno == ENOMEM) {
        if (errno != EINTR && errno != ECONNABORTED)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      return status::fromErrno("accept", errno);
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    try {
      std::thread(connectionThread, &s, fd).detach();
    } catch (...) {
      ::close(fd);  // no thread to be had: drop this connection, keep serving
    }
  }
}

void shutdownServer() {
  std::lock_guard lock(gRegistryMu);
  gStopping = true;
  int fd = gListenFd.load();
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
  for (connection* c : gRegistry) ::shutdown(c->fd, SHUT_RDWR);
}

}  // namespace tavlen
