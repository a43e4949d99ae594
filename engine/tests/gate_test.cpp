// The request gate: host check first, methods, the token before the body, the body limit,
// the route table's unknown paths, the response headers, query decoding and the failure guard.
#include "server/gate.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <regex>
#include <stdexcept>
#include <vector>

#include "base/json_writer.h"
#include "base/respond.h"
#include "base/server_state.h"
#include "harness.h"

namespace tavlen {

namespace {

using namespace std::chrono_literals;

// This is 67108864 bytes and has to equal the limit the gate enforces, since BodyLimit checks both
// sides of it: a body of kLimit bytes reaches the routes, one of kLimit + 1 gets 413.
constexpr size_t kLimit = 64 * 1024 * 1024;

// Builds the request as bytes, so that a test can send a host, a length or a pipelined request
// that an ordinary client would not. Each line in extraHeaders must bring its own CRLF.
std::string rawRequest(const std::string& method, const std::string& target,
                       const std::string& host, const std::string& extraHeaders = "",
                       const std::string& body = "") {
  std::string r = method + " " + target + " HTTP/1.1\r\nHost: " + host + "\r\n" + extraHeaders;
  // Without a body no length is written. BodyLimit relies on this when it declares a length of its
  // own in extraHeaders; otherwise the request would carry two.
  if (!body.empty()) r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return r + "\r\n" + body;
}

// The target is a path that no route knows, so a request that passes all checks ends in 404.
// Another status therefore tells which check stopped it.
TEST(Gate, HostMethodAndTokenStatuses) {
  harness::tempDir root;
  root.write("a.md", "# a\n");
  harness::engine e(root.path());
  const std::string port = std::to_string(e.port());

  // Some rows fail two checks at once and so fix their order. PUT from a foreign host gives 403
  // and not 405, and POST from a foreign host gives the plain-text host error and not the JSON one
  // about the token.
  struct {
    const char* name;
    std::string method, host;
    int status;
    std::string body;
  } cases[] = {
      {"localhost in capitals", "GET", "LOCALHOST:" + port, 404, "not found"},
      {"localhost", "HEAD", "localhost:" + port, 404, ""},
      {"no port", "GET", "127.0.0.1", 403, "forbidden host"},
      {"other port", "GET", "127.0.0.1:1", 403, "forbidden host"},
      {"port with a leading zero", "GET", "127.0.0.1:0" + port, 403, "forbidden host"},
      {"ipv6 loopback", "GET", "[::1]:" + port, 403, "forbidden host"},
      {"empty host", "GET", "", 403, "forbidden host"},
      {"trailing dot", "GET", "localhost.:" + port, 403, "forbidden host"},
      {"PUT from an accepted host", "PUT", "127.0.0.1:" + port, 405, "method not allowed"},
      {"PUT from a foreign host", "PUT", "evil.example:" + port, 403, "forbidden host"},
      {"lower-case get", "get", "127.0.0.1:" + port, 405, "method not allowed"},
      {"unknown method", "BREW", "127.0.0.1:" + port, 405, "method not allowed"},
      {"DELETE", "DELETE", "127.0.0.1:" + port, 405, "method not allowed"},
      {"POST without token", "POST", "127.0.0.1:" + port, 403,
       R"({"error":"令牌无效,请刷新页面"})"},
      {"POST from a foreign host", "POST", "localhost:1", 403, "forbidden host"},
  };
  for (const auto& c : cases) {
    // The row's Host replaces the one the harness would add, even when it is empty, because the
    // harness looks for the header's name and not for a value.
    auto r = e.request(c.method, "/nowhere", "", {{"Host", c.host}});
    EXPECT_EQ(r.status, c.status) << c.name;
    // For the HEAD row the harness parses the header alone, so the body is empty here in any case.
    // Whether body bytes follow a HEAD answer is checked in HeadHasTheHeadersOfGetWithoutBody.
    EXPECT_EQ(r.body, c.body) << c.name;
    EXPECT_EQ(r.header("Content-Type"), c.body.starts_with("{") ? "application/json; charset=utf-8"
                                                                : "text/plain; charset=utf-8")
        << c.name;
    EXPECT_EQ(r.header("Cache-Control"), "no-store") << c.name;
    EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff") << c.name;
    // The 405 answers are included: they do not list the accepted methods.
    EXPECT_FALSE(r.hasHeader("Allow")) << c.name;
  }
  // A wrong token, and one that differs only in case, are refused like a missing one.
  for (const std::string& token : {std::string("nope"), std::string(32, 'A')}) {
    // The token goes in through request, as post with its token option would add the real one.
    auto r = e.request("POST", "/api/save", "{}", {{"X-Tavlen-Token", token}});
    EXPECT_EQ(r.status, 403) << token;
    EXPECT_EQ(r.body, R"({"error":"令牌无效,请刷新页面"})");
  }
}

// When the target is a whole URL, its host decides and the Host header does not. The first request
// has a good target and a foreign Host and passes; the second has them the other way round and is
// refused.
TEST(Gate, AbsoluteFormTargetNamesTheHost) {
  harness::tempDir root;
  harness::engine e(root.path());
  const std::string port = std::to_string(e.port());
  auto ok = harness::parseReplies(
      harness::rawExchange(e.port(), rawRequest("GET", "http://localhost:" + port + "/favicon.ico",
                                                "evil.example", "Connection: close\r\n")));
  ASSERT_EQ(ok.size(), 1u);
  EXPECT_EQ(ok[0].status, 204);
  auto bad = harness::parseReplies(harness::rawExchange(
      e.port(),
      rawRequest("GET", "http://evil.example/favicon.ico", e.host(), "Connection: close\r\n")));
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_EQ(bad[0].status, 403);
}

// An early answer ends the connection: a request hidden in the unread body is never run.
TEST(Gate, EarlyAnswersNeverReadTheBody) {
  harness::tempDir root;
  harness::engine e(root.path());
  // As a body this is covered by Content-Length, but it is also a complete request that would be
  // answered with 204. If the engine left it unread and kept the connection open, it would be
  // taken for the next request and a second reply would appear.
  const std::string smuggled = rawRequest("GET", "/favicon.ico", e.host());
  struct {
    const char* name;
    std::string method, host, headers;
    int status;
  } cases[] = {
      {"no token", "POST", e.host(), "", 403},
      {"wrong token", "POST", e.host(), "X-Tavlen-Token: x\r\n", 403},
      {"foreign host", "POST", "evil.example", "", 403},
      {"other method", "PUT", e.host(), "", 405},
  };
  for (const auto& c : cases) {
    // rawExchange returns when the peer closes or when its wait runs out, so the elapsed time
    // tells a closed connection from one left open.
    auto t0 = std::chrono::steady_clock::now();
    std::string raw = harness::rawExchange(
        e.port(), rawRequest(c.method, "/api/save", c.host, c.headers, smuggled));
    auto replies = harness::parseReplies(raw);
    ASSERT_EQ(replies.size(), 1u) << c.name << "\n" << raw;
    EXPECT_EQ(replies[0].status, c.status) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 4s) << c.name << ": connection not closed";
  }
}

TEST(Gate, UnknownPathsInBothTables) {
  harness::tempDir root;
  harness::engine e(root.path());
  // Near misses of real routes: a trailing slash, other letter case, a prefix with no name after
  // it, a doubled or an encoded slash. "/api/save" belongs to the POST table, so GET does not find
  // it; in the loop below "/api/list" is the reverse case.
  for (const char* path : {"/nowhere", "/api/list/", "/API/list", "/api/List", "/Api/file",
                           "/index.htm", "/favicon.ico/", "/userfont/", "/userfont", "/vendor",
                           "/raw/", "/view", "/api/save", "//api/list", "/api/list%2F"}) {
    auto r = e.get(path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(r.body, "not found") << path;
  }
  // Fetched before the loop so that a page without a token fails here with a clear message, and
  // not as a 403 for each path.
  const std::string token = e.token();
  ASSERT_FALSE(token.empty()) << "the page carries no token";
  for (const char* path :
       {"/nowhere", "/api/save/", "/API/save", "/api/list", "/api/font-delete/"}) {
    auto r = e.post(path, "{\"x\":1}");
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(r.body, "not found") << path;
  }
}

TEST(Gate, BodyLimit) {
  harness::tempDir root;
  harness::engine e(root.path());
  const std::string token = e.token();
  ASSERT_FALSE(token.empty()) << "the page carries no token";
  // The token is checked before the body. Without this header the requests below would end in 403
  // and never reach the limit.
  const std::string tokenHeader = "X-Tavlen-Token: " + token + "\r\n";

  // A declared length over the limit is answered at once, before any body byte is read,
  // and the connection ends: the request sent after it is never answered.
  const std::string next = rawRequest("GET", "/favicon.ico", e.host());
  std::string raw = harness::rawExchange(
      e.port(), rawRequest("POST", "/nowhere", e.host(),
                           tokenHeader + "Content-Length: " + std::to_string(kLimit + 1) + "\r\n") +
                    next);
  auto replies = harness::parseReplies(raw);
  ASSERT_EQ(replies.size(), 1u) << raw;
  EXPECT_EQ(replies[0].status, 413);
  EXPECT_EQ(replies[0].body, R"({"error":"内容太大"})");
  EXPECT_EQ(replies[0].header("Cache-Control"), "no-store");

  // A client that waits for the go-ahead gets it before the body is read.
  raw = harness::rawExchange(
      e.port(), rawRequest("POST", "/nowhere", e.host(),
                           tokenHeader + "Expect: 100-continue\r\nConnection: close\r\n", "{}"));
  // rfind with position 0 is a test for a prefix. The raw bytes are compared because parseReplies
  // drops replies with status 100.
  EXPECT_EQ(raw.rfind("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\n", 0), 0u) << raw;

  // Exactly the limit is read whole and then routed; one byte more in chunks is refused.
  auto atLimit = e.post("/nowhere", std::string(kLimit, 'x'));
  // A 404 shows that the body was accepted and the route looked up; a limit that is off by one
  // would give 413.
  EXPECT_EQ(atLimit.status, 404);
  EXPECT_EQ(atLimit.body, "not found");

  // With chunked encoding no total length is announced, so the engine can find the excess only by
  // counting the bytes as they arrive.
  std::string chunked = "POST /nowhere HTTP/1.1\r\nHost: " + e.host() + "\r\n" + tokenHeader +
                        "Transfer-Encoding: chunked\r\n\r\n";
  // A piece is 1 MiB, so 64 of them make exactly kLimit. The last chunk, the single byte "z", is
  // the one that goes over.
  const std::string piece(1 << 20, 'y');
  char size[32];
  // Chunk sizes are written in hexadecimal: 1048576 becomes "100000".
  std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
  for (size_t sent = 0; sent < kLimit; sent += piece.size()) chunked += size + piece + "\r\n";
  chunked += "1\r\nz\r\n0\r\n\r\n";
  // The extra request at the end must stay unanswered, which shows that the connection ended with
  // the 413. The longer wait leaves time for the answer after 64 MiB have been sent.
  replies = harness::parseReplies(harness::rawExchange(e.port(), chunked + next, 20s));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].status, 413);
  EXPECT_EQ(replies[0].body, R"({"error":"内容太大"})");
}

TEST(Gate, HeadHasTheHeadersOfGetWithoutBody) {
  harness::tempDir root;
  harness::engine e(root.path());
  // The paths cover different kinds of answer: a plain-text 404, a 204 without headers, the page,
  // a JSON list and a file that is absent from the empty root.
  for (const char* path : {"/nowhere", "/favicon.ico", "/", "/api/list", "/api/file?path=x.md"}) {
    // HEAD then GET on one connection: the GET's answer must follow the HEAD's header directly.
    std::string raw = harness::rawExchange(
        e.port(), rawRequest("HEAD", path, e.host()) +
                      rawRequest("GET", path, e.host(), "Connection: close\r\n"));
    // The first blank line ends the HEAD answer. What follows must be the GET's status line; body
    // bytes after the HEAD would stand at the start of the second part and upset its parsing.
    size_t headEnd = raw.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos) << path;
    // Parsed as header only, because the Content-Length in it is that of the GET and no such bytes
    // follow.
    auto head = harness::parseReplies(raw.substr(0, headEnd + 4), true);
    auto get = harness::parseReplies(raw.substr(headEnd + 4));
    ASSERT_EQ(head.size(), 1u) << path;
    ASSERT_EQ(get.size(), 1u) << path << ": the HEAD answer carried a body";
    EXPECT_EQ(head[0].status, get[0].status) << path;
    // Leaves out Connection, since just the GET asked for the connection to be closed. The other
    // headers must agree in name, value and order.
    auto names = [](const harness::httpReply& r) {
      std::vector<std::pair<std::string, std::string>> h;
      for (const auto& kv : r.headers)
        if (kv.first != "Connection") h.push_back(kv);
      return h;
    };
    EXPECT_EQ(names(head[0]), names(get[0])) << path;
  }
}

TEST(Gate, FaviconHasNoUsualHeaders) {
  harness::tempDir root;
  harness::engine e(root.path());
  std::string raw = harness::rawExchange(
      e.port(), rawRequest("GET", "/favicon.ico", e.host(), "Connection: close\r\n"));
  // The whole answer is compared, so any added header, even a Content-Length of 0, fails the test.
  EXPECT_EQ(raw, "HTTP/1.1 204 No Content\r\n\r\n");
}

TEST(Gate, QueryAndPathDecoding) {
  // The rows show where query and path differ. A plus is a space in the query but stays a plus in
  // the path. A bad escape drops its own pair from the query, so "bad=%zz&good=1" leaves good=1,
  // while in the path it fails the whole target. A pair with a semicolon is dropped whole:
  // "a=1;b=2&c=3" leaves c=3. Decoded dots are not resolved here.
  struct {
    std::string target, path;
    std::vector<std::pair<std::string, std::string>> query;
    bool ok = true;
  } cases[] = {
      {"/api/file?path=a+b.md", "/api/file", {{"path", "a b.md"}}},
      {"/api/file?path=a%2Bb.md", "/api/file", {{"path", "a+b.md"}}},
      {"/api/file?path=%E4%B8%AD.md&path=second",
       "/api/file",
       {{"path", "中.md"}, {"path", "second"}}},
      {"/x?a=1;b=2&c=3", "/x", {{"c", "3"}}},
      {"/x?a&=v&&b=", "/x", {{"a", ""}, {"", "v"}, {"b", ""}}},
      {"/x?bad=%zz&good=1&%=2", "/x", {{"good", "1"}}},
      {"/x?nul=%00&ff=%FF", "/x", {{"nul", std::string(1, '\0')}, {"ff", "\xFF"}}},
      {"/view/%2e%2e/%2E%2E/etc/passwd", "/view/../../etc/passwd", {}},
      {"/a%20b+c#frag?no", "/a b+c", {}},
      {"/a%00b", std::string("/a\0b", 4), {}},
      {"/a%", "", {}, false},
      {"/a%4", "", {}, false},
      {"/a%g0", "", {}, false},
      {"http://localhost:1/p?q=1", "/p", {{"q", "1"}}},
      {"http://localhost:1", "/", {}},
  };
  for (const auto& c : cases) {
    // A fresh request for each row, because parseTarget writes path and query into the object it
    // is given.
    request r;
    r.target = c.target;
    ASSERT_EQ(parseTarget(r).ok(), c.ok) << c.target;
    // After a failure the path and query are not compared; the empty strings in those rows are
    // fillers.
    if (!c.ok) continue;
    EXPECT_EQ(r.path, c.path) << c.target;
    EXPECT_EQ(r.query, c.query) << c.target;
  }
  request r;
  r.target = "/x?path=first&path=second";
  ASSERT_TRUE(parseTarget(r).ok());
  // A repeated name gives its first value, and an absent one the empty string.
  EXPECT_EQ(r.param("path"), "first");
  EXPECT_EQ(r.param("absent"), "");
}

// Captures what the engine logs to standard error while `fn` runs.
template <class Fn>
std::string capturedStderr(Fn fn) {
  // Works on descriptor 2 itself and not on a C++ stream, so text written to it by any route is
  // caught, from other threads of the test process too.
  harness::tempDir tmp;
  const std::string file = tmp.at("err");
  // Keeps the real standard error open so that it can be put back. The function passed in must
  // return normally, since the restore comes after the call.
  int saved = ::dup(2);
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(fd, 2);
  ::close(fd);
  fn();
  ::dup2(saved, 2);
  ::close(saved);
  return tmp.read("err");
}

// Called with 3 it runs in four nested frames, depths 3 down to 0, and three of them stand at the
// recursive call. Inlining would merge those frames and take their return addresses off the stack.
[[gnu::noinline]] void failDeepInside(int depth) {
  if (depth == 0) throw std::runtime_error("kaput");
  failDeepInside(depth - 1);
  asm volatile("");  // keeps the recursion from becoming a loop
}

// Sets a header before it fails, so that the test can see whether anything of the unfinished
// answer is sent.
void throwingHandler(const server&, const request&, answer& a) {
  a.set("X-Half", "written");
  failDeepInside(3);
}

// An int has no what(), so the guard needs a path for exceptions that do not derive from
// std::exception.
void throwingNonStandard(const server&, const request&, answer&) { throw 42; }

void fineHandler(const server&, const request&, answer& a) { sendText(a, 200, "fine"); }

TEST(Gate, FailureGuardLogsTheThrowSiteAndAnswers500) {
  server s;
  request r;
  r.method = "GET";
  r.path = "/boom";
  answer a;
  std::string log = capturedStderr([&] { runGuarded(throwingHandler, s, r, a); });

  EXPECT_EQ(a.status, 500);
  EXPECT_EQ(a.body, R"({"error":"tavlen error"})");
  // Four headers belong to the error answer itself; a surviving X-Half would make five.
  EXPECT_EQ(a.headers.size(), 4u) << "a half-built answer leaks headers";
  EXPECT_TRUE(
      std::regex_search(log, std::regex(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d panic /boom: kaput\n)")))
      << log;
  // The stack is the one at the throw: it holds return addresses inside the throwing function.
  const auto fn = reinterpret_cast<uintptr_t>(&failDeepInside);
  // Counts the bracketed hexadecimal addresses in the log that lie within failDeepInside, going on
  // after each match with the text behind it.
  int framesInside = 0;
  std::smatch m;
  for (std::string rest = log; std::regex_search(rest, m, std::regex(R"(\[0x([0-9a-f]+)\])"));
       rest = m.suffix()) {
    uintptr_t addr = std::stoull(m[1].str(), nullptr, 16);
    // The 512 bytes from the entry are taken as the function's extent. The entry itself is left
    // out, since a return address lies behind a call.
    if (addr > fn && addr < fn + 512) ++framesInside;
  }
  // The three recursive calls leave three such addresses. A stack taken in the catch block, after
  // unwinding, would hold none of them.
  EXPECT_GE(framesInside, 3) << log;

  answer b;
  log = capturedStderr([&] { runGuarded(throwingNonStandard, s, r, b); });
  EXPECT_EQ(b.status, 500);
  // The thrown int has no message, so just the prefix with the path is checked.
  EXPECT_NE(log.find("panic /boom: "), std::string::npos) << log;

  // The guard holds no state: the next request is served normally.
  answer c;
  runGuarded(fineHandler, s, r, c);
  EXPECT_EQ(c.status, 200);
  EXPECT_EQ(c.body, "fine");
}

TEST(Gate, ResponseWriters) {
  answer a;
  // Set beforehand in lower case to show that send matches names without regard to case: the value
  // is replaced, while the old spelling and the first place stay.
  a.set("content-type", "old");
  // The flag true asks for public caching, but the extra Cache-Control takes its place in the same
  // position. X-Extra has no counterpart and is added at the end.
  send(a, 201, "body", "text/x", true, {{"X-Extra", "1"}, {"Cache-Control", "private"}});
  std::vector<header> want = {{"content-type", "text/x"},
                              {"Content-Length", "4"},
                              {"Cache-Control", "private"},
                              {"X-Content-Type-Options", "nosniff"},
                              {"X-Extra", "1"}};
  // Stops the test on a different count, because the loop indexes both lists with the same i.
  ASSERT_EQ(a.headers.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(a.headers[i].name, want[i].name);
    EXPECT_EQ(a.headers[i].value, want[i].value);
  }
  answer cached;
  send(cached, 200, "", "text/x", true);
  // The value stands at index 2, after Content-Type and Content-Length. 86400 seconds are one day.
  EXPECT_EQ(cached.headers[2].value, "public, max-age=86400");

  jsonWriter bad;
  // JSON has no form for NaN, so the writer fails, and sendJSON must turn the requested 200 into a
  // 500 with a body that is valid JSON.
  bad.beginObject().member("x", std::nan("")).endObject();
  answer j;
  sendJSON(j, 200, bad);
  EXPECT_EQ(j.status, 500);
  EXPECT_EQ(j.body, R"({"error":"encode"})");
  EXPECT_EQ(j.headers[0].value, "application/json; charset=utf-8");
}

}  // namespace

}  // namespace tavlen
