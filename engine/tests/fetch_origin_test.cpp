// Who may load the tree's files through /raw and /view/, by the marks a browser puts on every
// request (Sec-Fetch-Site, -Mode, -Dest): another origin may navigate a window to them but
// include nothing, other clients are served as before, and a browser's view lives at an address
// holding the run's key, where its own loads (from an opaque origin) are served.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace tavlen {

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// The marks a browser sends; an empty part is left out.
Headers marks(const std::string& site, const std::string& mode, const std::string& dest) {
  Headers h;
  if (!site.empty()) h.emplace_back("Sec-Fetch-Site", site);
  if (!mode.empty()) h.emplace_back("Sec-Fetch-Mode", mode);
  if (!dest.empty()) h.emplace_back("Sec-Fetch-Dest", dest);
  return h;
}

const Headers kFrameOfThePage = marks("same-origin", "navigate", "iframe");
const Headers kOpaqueScript = marks("cross-site", "no-cors", "script");

// The run's view key, from the redirect of the page's frame to a view.
std::string keyOf(harness::engine& e) {
  const auto r = e.get("/view/v.html", kFrameOfThePage);
  EXPECT_EQ(r.status, 307);
  std::smatch m;
  const std::string location = r.header("Location");
  EXPECT_TRUE(std::regex_match(location, m, std::regex("/view/([0-9a-f]{32})/v\\.html")))
      << location;
  return m.size() > 1 ? m[1].str() : "";
}

TEST(FetchOrigin, WhoMayLoadTreeFiles) {
  harness::tempDir root;
  root.write("s.js", "window.secret = 1;\n");
  root.write("v.html", "<!doctype html><head></head><p>v</p>");
  harness::engine e(root.path());
  const std::string key = keyOf(e);
  ASSERT_FALSE(key.empty());

  struct {
    const char* what;
    std::string method, target;
    Headers headers;
    int status;
  } cases[] = {
      {"a client without the marks", "GET", "/raw?path=s.js", {}, 200},
      {"a client without the marks, a view", "GET", "/view/v.html", {}, 200},
      {"the page's own fetch", "GET", "/raw?path=s.js", marks("same-origin", "cors", "empty"), 200},
      {"the page's own load of a view", "GET", "/view/s.js",
       marks("same-origin", "no-cors", "script"), 200},
      {"the page's frame", "GET", "/view/v.html", kFrameOfThePage, 307},
      {"an address typed in", "GET", "/raw?path=s.js", marks("none", "navigate", "document"), 200},
      {"an address typed in, a view", "GET", "/view/v.html", marks("none", "navigate", "document"),
       307},
      {"another site's link", "GET", "/raw?path=s.js", marks("cross-site", "navigate", "document"),
       200},
      {"another site's link to a view", "GET", "/view/v.html",
       marks("cross-site", "navigate", "document"), 307},
      {"another port's script", "GET", "/raw?path=s.js", marks("same-site", "no-cors", "script"),
       403},
      {"another port's script, a view", "GET", "/view/s.js",
       marks("same-site", "no-cors", "script"), 403},
      {"another site's style", "GET", "/raw?path=s.js", marks("cross-site", "no-cors", "style"),
       403},
      {"another site's image", "GET", "/view/s.js", marks("cross-site", "no-cors", "image"), 403},
      {"another site's fetch", "GET", "/raw?path=s.js", marks("cross-site", "cors", "empty"), 403},
      {"an opaque origin's script", "GET", "/view/s.js", kOpaqueScript, 403},
      {"another site's frame", "GET", "/raw?path=s.js", marks("cross-site", "navigate", "iframe"),
       403},
      {"another site's frame of a view", "GET", "/view/v.html",
       marks("cross-site", "navigate", "iframe"), 403},
      {"another site's object", "GET", "/raw?path=s.js", marks("same-site", "navigate", "object"),
       403},
      {"another site's embed", "GET", "/raw?path=s.js", marks("same-site", "navigate", "embed"),
       403},
      {"a navigation that names no destination", "GET", "/raw?path=s.js",
       marks("cross-site", "navigate", ""), 403},
      {"a site mark of no known kind", "GET", "/raw?path=s.js", marks("elsewhere", "", ""), 403},
      {"another port's script, HEAD", "HEAD", "/raw?path=s.js",
       marks("same-site", "no-cors", "script"), 403},
      {"a view's own script", "GET", "/view/" + key + "/s.js", kOpaqueScript, 200},
      {"a view's own script, HEAD", "HEAD", "/view/" + key + "/s.js", kOpaqueScript, 200},
      {"a view's link to another view", "GET", "/view/" + key + "/v.html",
       marks("cross-site", "navigate", "iframe"), 200},
      {"another key", "GET", "/view/" + std::string(32, '0') + "/s.js", kOpaqueScript, 403},
      {"the key without a path after it", "GET", "/view/" + key, kOpaqueScript, 403},
      {"the token for the key", "GET", "/view/" + e.token() + "/s.js", kOpaqueScript, 403},
      {"another route", "GET", "/api/file?path=s.js", marks("cross-site", "cors", "empty"), 200},
  };
  for (const auto& c : cases) {
    const auto r = e.request(c.method, c.target, "", c.headers);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.header("Cache-Control"), "no-store") << c.what;
    if (c.status == 403 && c.method == "GET") {
      EXPECT_EQ(r.body, "forbidden origin") << c.what;
      EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8") << c.what;
    }
    if (c.status == 200 && c.method == "GET") {
      const char* content = c.target.ends_with(".html") ? "<p>v</p>" : "window.secret";
      EXPECT_NE(r.body.find(content), std::string::npos) << c.what;
    }
  }
}

TEST(FetchOrigin, ViewsGoToTheirKeyedAddressAndStayInTheTree) {
  harness::tempDir base;
  base.write("outside.js", "window.outside = 1;\n");
  const std::string root = base.mkdir("tree");
  base.write("tree/d ir/a+b.html", "<!doctype html><head><title>t</title></head>ab");
  base.write("tree/v.html", "<p>v</p>");
  harness::engine e(root);
  const std::string key = keyOf(e);
  ASSERT_FALSE(key.empty());
  EXPECT_EQ(key.find(e.token()), std::string::npos);

  // The path keeps what it names (encoded again), the query comes along as sent, and an
  // absolute-form target is sent to the same path.
  for (const std::string& target : {std::string("/view/d%20ir/a%2Bb.html?x=1%202&y"),
                                    "http://" + e.host() + "/view/d%20ir/a%2bb.html?x=1%202&y"}) {
    const auto r = e.get(target, kFrameOfThePage);
    ASSERT_EQ(r.status, 307) << target;
    EXPECT_EQ(r.header("Location"), "/view/" + key + "/d%20ir/a%2bb.html?x=1%202&y") << target;
    EXPECT_TRUE(r.body.empty());
    const auto view = e.get(r.header("Location"), kFrameOfThePage);
    EXPECT_EQ(view.status, 200) << target;
    EXPECT_NE(view.body.find("<title>t</title></head>ab"), std::string::npos) << view.body;
    EXPECT_NE(view.header("Content-Security-Policy").find("sandbox allow-scripts"),
              std::string::npos);
    EXPECT_EQ(view.header("Referrer-Policy"), "no-referrer");
  }

  // Behind the key the tree's confinement holds as on the plain view route.
  for (const std::string rest : {"../outside.js", "%2e%2e/outside.js", "/../outside.js"}) {
    const auto r = e.get("/view/" + key + "/" + rest, kOpaqueScript);
    EXPECT_EQ(r.status, 404) << rest;
    EXPECT_EQ(r.body, "not found") << rest;
  }

  // Another run has another token and so another key; this run's key opens nothing there.
  harness::engine other(root);
  EXPECT_NE(keyOf(other), key);
  EXPECT_EQ(other.get("/view/" + key + "/v.html", kOpaqueScript).status, 403);
}

}  // namespace

}  // namespace tavlen
