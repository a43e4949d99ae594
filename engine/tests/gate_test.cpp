// The request gate over a real socket: host check first, methods, token before the body.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

TEST(Gate, HostMethodAndTokenStatuses) {
  harness::tempDir root;
  root.write("a.md", "# a\n");
  harness::engine e(root.path());
  const std::string port = std::to_string(e.port());

  struct {
    const char* name;
    std::string method, host;
    int status;
    std::string body;
  } cases[] = {
      {"localhost in capitals", "GET", "LOCALHOST:" + port, 404, "not found"},
      {"no port", "GET", "127.0.0.1", 403, "forbidden host"},
      {"other port", "GET", "127.0.0.1:1", 403, "forbidden host"},
      {"ipv6 loopback", "GET", "[::1]:" + port, 403, "forbidden host"},
      {"PUT from an accepted host", "PUT", "127.0.0.1:" + port, 405, "method not allowed"},
      {"PUT from a foreign host", "PUT", "evil.example:" + port, 403, "forbidden host"},
      {"POST without token", "POST", "127.0.0.1:" + port, 403, R"({"error":"令牌无效,请刷新页面"})"},
  };
  for (const auto& c : cases) {
    auto r = e.request(c.method, "/nowhere", "", {{"Host", c.host}});
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.body, c.body) << c.name;
    EXPECT_EQ(r.header("Cache-Control"), "no-store") << c.name;
    EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff") << c.name;
  }
}

TEST(Gate, FaviconHasNoUsualHeaders) {
  harness::tempDir root;
  harness::engine e(root.path());
  auto r = e.get("/favicon.ico");
  EXPECT_EQ(r.status, 204);
  EXPECT_FALSE(r.hasHeader("Content-Type"));
  EXPECT_FALSE(r.hasHeader("Cache-Control"));
  EXPECT_FALSE(r.hasHeader("X-Content-Type-Options"));
}

}  // namespace
