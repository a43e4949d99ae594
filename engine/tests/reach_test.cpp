// Who can reach the engine and read what it answers: it listens on the loopback address
// alone, and a page of another origin that names the engine's own host (a plain cross-origin
// request, no rebinding) gets no answer the browser would hand to it, no preflight that opens
// a way for a request with a body or custom headers, and no grant to the private network.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace tavlen {

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Every header the browser would take as a grant to another origin.
void expectNoGrant(const harness::httpReply& r, const std::string& what) {
  for (const auto& [name, value] : r.headers) {
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_FALSE(lower.starts_with("access-control-")) << what << ": " << name << ": " << value;
  }
}

// The local addresses of the listening TCP sockets on `port`, as /proc/net/tcp or tcp6 write
// them (hexadecimal, 0100007F for 127.0.0.1).
std::vector<std::string> listeningAddresses(const std::string& table, int port) {
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);  // the column names
  std::vector<std::string> found;
  char hexPort[8];
  std::snprintf(hexPort, sizeof hexPort, "%04X", port);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    const size_t colon = local.rfind(':');
    if (state == "0A" && colon != std::string::npos && local.substr(colon + 1) == hexPort)
      found.push_back(local.substr(0, colon));
  }
  return found;
}

TEST(Reach, ListensOnTheLoopbackAddressOnly) {
  harness::tempDir root;
  harness::engine e(root.path());
  EXPECT_EQ(listeningAddresses("/proc/net/tcp", e.port()), std::vector<std::string>{"0100007F"});
  EXPECT_TRUE(listeningAddresses("/proc/net/tcp6", e.port()).empty());
}

TEST(Reach, NoAnswerGrantsAnotherOriginAnything) {
  harness::tempDir root;
  root.write("a.md", "# a\n");
  root.write("s.js", "window.x = 1;\n");
  root.write("v.html", "<p>v</p>");
  harness::engine e(root.path());
  const Headers origin = {{"Origin", "http://evil.example"},
                          {"Sec-Fetch-Site", "cross-site"},
                          {"Sec-Fetch-Mode", "cors"}};

  struct {
    std::string method, target;
    bool withToken;
    int status;
  } cases[] = {
      {"GET", "/", false, 200},
      {"GET", "/api/list", false, 200},
      {"GET", "/api/file?path=a.md", false, 200},
      {"GET", "/api/search?q=a", false, 200},
      {"GET", "/raw?path=s.js", false, 403},
      {"GET", "/view/v.html", false, 403},
      {"POST", "/api/save", false, 403},
      {"POST", "/api/prefs", true, 200},
  };
  for (const auto& c : cases) {
    Headers h = origin;
    if (c.withToken) h.emplace_back("X-Tavlen-Token", e.token());
    const auto r = e.request(c.method, c.target, c.method == "POST" ? "{}" : "", h);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.target;
    expectNoGrant(r, c.method + " " + c.target);
  }

  // A preflight, as a browser sends before a cross-origin request with the token header or a
  // JSON body, and Chromium's ask for the private network: refused, and nothing granted.
  const auto preflight = e.request("OPTIONS", "/api/save", "",
                                   {{"Origin", "http://evil.example"},
                                    {"Access-Control-Request-Method", "POST"},
                                    {"Access-Control-Request-Headers", "x-tavlen-token"},
                                    {"Access-Control-Request-Private-Network", "true"}});
  EXPECT_EQ(preflight.status, 405);
  expectNoGrant(preflight, "OPTIONS /api/save");
}

}  // namespace

}  // namespace tavlen
