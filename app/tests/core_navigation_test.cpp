#include "core/url_parts.h"
#include "core_fixture.h"

namespace kivo::testing {
namespace {

constexpr auto kMain = NavigationFrame::main;
constexpr auto kSub = NavigationFrame::sub;
constexpr auto kNew = NavigationFrame::newWindow;
constexpr auto kUnknown = NavigationFrame::unknown;
constexpr auto kLink = NavigationKind::linkActivated;
constexpr auto kOther = NavigationKind::other;
constexpr auto kAllow = NavigationDecision::allow;
constexpr auto kCancel = NavigationDecision::cancel;

const std::string kPage = "http://127.0.0.1:8642/";

// What leaving the app ended in: "file:PATH", "url:URL", or "" when nothing was opened.
std::string openedThing(FakeWorkspace& workspace) {
  std::string opened;
  for (const auto& path : workspace.openedPaths) opened += "file:" + path;
  for (const auto& url : workspace.openedURLs) opened += "url:" + url;
  workspace.openedPaths.clear();
  workspace.openedURLs.clear();
  return opened;
}

class Navigation : public CoreTest {
 protected:
  // The engine serves /r and its page is shown.
  void SetUp() override {
    app.launched({"Kivo", "/r"});
    engineWritesURL();
  }

  NavigationDecision request(std::optional<std::string> url, NavigationFrame frame,
                             NavigationKind kind, bool gesture = true) {
    return app.navigationRequested({std::move(url), kind, frame, gesture});
  }

  std::string opened() { return openedThing(platform.workspaceFake); }
};

TEST_F(Navigation, DecisionTable) {
  struct Case {
    std::optional<std::string> url;
    NavigationFrame frame;
    NavigationKind kind;
    NavigationDecision decision;
    std::string opened;
  };
  const std::string raw = kPage + "raw?path=sub/report.pdf";
  const std::string view = kPage + "view/a.html";
  const Case cases[] = {
      {std::nullopt, kMain, kLink, kCancel, ""},
      // Local pages stay in the main frame; a new window for one is allowed here and goes out
      // through newWindowRequested.
      {kPage, kMain, kOther, kAllow, ""},
      {kPage + "#/p/readme%2Emd", kMain, kLink, kAllow, ""},
      {view, kNew, kLink, kAllow, ""},
      {"about:blank", kSub, kOther, kAllow, ""},
      // In a sub-frame a followed local link leaves the app; anything else local is allowed.
      {view, kSub, kLink, kCancel, "url:" + view},
      {view, kSub, kOther, kAllow, ""},
      // A raw link shows the document's bytes unless it was followed or asks for a window.
      {raw, kMain, kLink, kCancel, "file:/r/sub/report.pdf"},
      {raw, kSub, kLink, kCancel, "file:/r/sub/report.pdf"},
      {raw, kNew, kOther, kCancel, "file:/r/sub/report.pdf"},
      {raw, kMain, kOther, kAllow, ""},
      {raw, kSub, kOther, kAllow, ""},
      // Outside addresses: only a followed link or a new window goes to the system.
      {"https://example.com/a?b#c", kMain, kLink, kCancel, "url:https://example.com/a?b#c"},
      {"https://example.com/", kNew, kOther, kCancel, "url:https://example.com/"},
      {"https://example.com/", kMain, kOther, kCancel, ""},  // a script's redirect
      {"https://example.com/", kSub, kOther, kCancel, ""},
      {"HTTP://Example.com/", kSub, kLink, kCancel, "url:HTTP://Example.com/"},
      {"mailto:a@example.com", kMain, kLink, kCancel, "url:mailto:a@example.com"},
      {"tel:+4930123", kMain, kLink, kCancel, "url:tel:+4930123"},
      {"file:///etc/passwd", kMain, kLink, kCancel, ""},
      {"data:text/html,<b>x</b>", kMain, kLink, kCancel, ""},
      {"javascript:alert(1)", kMain, kLink, kCancel, ""},
      {"kivo-custom://open?x", kNew, kOther, kCancel, ""},
      // The same host on another port, another name for the host, or no port is not local.
      {"http://127.0.0.1:8643/", kMain, kOther, kCancel, ""},
      {"http://localhost:8642/", kMain, kOther, kCancel, ""},
      {"http://127.0.0.1/", kMain, kOther, kCancel, ""},
      {"http://127.0.0.1:99999/", kMain, kLink, kCancel, ""},  // no URL at all
  };
  for (const auto& c : cases) {
    const std::string name = c.url.value_or("(none)");
    EXPECT_EQ(request(c.url, c.frame, c.kind), c.decision) << name;
    EXPECT_EQ(opened(), c.opened) << name;
  }
}

TEST_F(Navigation, RawLinksOpenOnlyInsideTheRoot) {
  struct Case {
    std::string query;
    std::string opened;
  };
  const Case cases[] = {
      {"path=sub/report.pdf", "file:/r/sub/report.pdf"},
      {"path=sub%2F%E8%AF%BB%E6%88%91.pdf", "file:/r/sub/读我.pdf"},
      {"x=1&path=a.pdf&path=b.pdf", "file:/r/a.pdf"},  // the first item named path
      {"path=", "file:/r"},
      {"path=sub/../a.pdf", "file:/r/a.pdf"},
      {"path=../other/x.pdf", ""},
      {"path=../rx/x.pdf", ""},  // a sibling whose name begins with the root's
      {"path=..%2F..%2Fetc%2Fpasswd", ""},
      {"path=a.pdf%00.txt", ""},
      // Without a usable path item the link is an address like any other.
      {"x=1", "url:" + kPage + "raw?x=1"},
      {"path", "url:" + kPage + "raw?path"},
      {"path=%zz", "url:" + kPage + "raw?path=%zz"},
      {"path=%FF", "url:" + kPage + "raw?path=%FF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(request(kPage + "raw?" + c.query, kMain, kLink), kCancel) << c.query;
    EXPECT_EQ(opened(), c.opened) << c.query;
  }
  // Only the path decides a raw link, whatever host it names.
  request("https://example.com/raw?path=a.pdf", kMain, kLink);
  EXPECT_EQ(opened(), "file:/r/a.pdf");
}

TEST_F(Navigation, NothingLeavesWithoutTheUsersGesture) {
  for (const auto frame : {kMain, kSub, kNew, kUnknown}) {
    EXPECT_EQ(request("https://example.com/", frame, kLink, false), kCancel);
    EXPECT_EQ(request(kPage + "raw?path=a.pdf", frame, kLink, false), kCancel);
  }
  app.newWindowRequested({"https://example.com/", kOther, kNew, false});
  EXPECT_EQ(request(kPage + "view/a.html", kUnknown, kLink, false), kAllow);
  EXPECT_EQ(app.navigationResponded(kPage + "view/a.html", false), kCancel);
  EXPECT_EQ(opened(), "");
}

TEST_F(Navigation, AnUnnamedFrameIsDecidedAtTheResponseWhenItMatters) {
  // Where both frames get the same answer, it is given at once.
  EXPECT_EQ(request("https://example.com/", kUnknown, kLink), kCancel);
  EXPECT_EQ(opened(), "url:https://example.com/");
  EXPECT_EQ(request(kPage + "raw?path=a.pdf", kUnknown, kOther), kAllow);
  EXPECT_EQ(request("https://example.com/", kUnknown, kOther), kCancel);
  EXPECT_EQ(app.navigationResponded("https://example.com/", false), kAllow);

  // A followed local link: kept in the main frame, sent out from a sub-frame.
  const std::string view = kPage + "view/a.html";
  EXPECT_EQ(request(view + "#part", kUnknown, kLink), kAllow);
  EXPECT_EQ(app.navigationResponded(view, true), kAllow);
  EXPECT_EQ(request(view + "#part", kUnknown, kLink), kAllow);
  EXPECT_EQ(app.navigationResponded(view, false), kCancel);
  EXPECT_EQ(opened(), "url:" + view + "#part");
  EXPECT_EQ(app.navigationResponded(view, false), kAllow);  // answered once

  // Only the latest request's own response counts.
  EXPECT_EQ(request(view, kUnknown, kLink), kAllow);
  EXPECT_EQ(app.navigationResponded(kPage + "view/b.html", false), kAllow);
  EXPECT_EQ(request(view, kUnknown, kLink), kAllow);
  EXPECT_EQ(request(kPage + "view/b.html", kUnknown, kOther), kAllow);
  EXPECT_EQ(app.navigationResponded(view, false), kAllow);
  EXPECT_EQ(opened(), "");
}

TEST_F(Navigation, NewWindowsAreNeverCreatedTheirURLGoesOut) {
  app.newWindowRequested({kPage + "view/a.html", kLink, kNew, true});
  EXPECT_EQ(opened(), "url:" + kPage + "view/a.html");
  app.newWindowRequested({std::nullopt, kOther, kNew, true});
  app.newWindowRequested({"javascript:void(0)", kOther, kNew, true});
  EXPECT_EQ(opened(), "");
}

TEST_F(CoreTest, BeforeAnEngineURLOnlyAboutIsLocal) {
  app.launched({"Kivo", "/r"});
  EXPECT_EQ(app.navigationRequested({kPage, kOther, kMain, false}), kCancel);
  EXPECT_EQ(app.navigationRequested({"about:blank", kOther, kMain, false}), kAllow);
  // Until the next engine's URL is read, the previous one's still counts.
  engineWritesURL();
  app.load("/r");
  EXPECT_EQ(app.navigationRequested({kPage, kOther, kMain, false}), kAllow);
}

TEST_F(Navigation, LoadFailuresAreShownUnlessCancelled) {
  app.pageLoadFailed({true, "Load request cancelled"});
  app.pageLoadFailed({false, "Could not connect: Connection refused"});
  EXPECT_EQ(alertTexts(),
            std::vector<std::string>{"页面加载失败:Could not connect: Connection refused"});
  EXPECT_EQ(platform.alertsFake.shown[0].title, "Kivo");
}

TEST_F(Navigation, TheFileInputOpensTheFontPanel) {
  platform.windowFake.visible = false;  // a sheet on the window all the same
  std::vector<std::vector<std::string>> handed;
  for (const FileInputRequest input : {FileInputRequest{true, false}, {false, true}}) {
    app.fileInputRequested(input,
                           [&](const std::vector<std::string>& paths) { handed.push_back(paths); });
    const OpenPanelSpec& panel = platform.workspaceFake.panels.back();
    EXPECT_EQ(panel.message, "选择字体文件(.ttf / .otf / .woff / .woff2)");
    EXPECT_EQ(panel.extensions, (std::vector<std::string>{"ttf", "otf", "woff", "woff2"}));
    EXPECT_TRUE(panel.files);
    EXPECT_EQ(panel.multiple, input.multiple);
    EXPECT_EQ(panel.folders, input.directories);
    EXPECT_EQ(panel.style, AlertStyle::sheet);
  }
  platform.workspaceFake.panelReplies[0]({"/f/a.ttf", "/f/b.otf"});
  platform.workspaceFake.panelReplies[1]({});
  EXPECT_EQ(handed, (std::vector<std::vector<std::string>>{{"/f/a.ttf", "/f/b.otf"}, {}}));
  EXPECT_EQ(platform.processesFake.started.size(), 1u);  // nothing was opened or imported
}

TEST(UrlParts, SplitsByTheGenericSyntax) {
  struct Case {
    const char* url;
    const char* scheme;
    std::optional<std::string> host;
    std::optional<int> port;
    const char* path;
    std::optional<std::string> query;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8642/raw?path=a#f", "http", "127.0.0.1", 8642, "/raw", "path=a"},
      {"HTTPS://user:pw@Example.com:08642", "https", "Example.com", 8642, "", std::nullopt},
      {"http://[::1]:80/x", "http", "[::1]", 80, "/x", std::nullopt},
      {"http://[::1]/x", "http", "[::1]", std::nullopt, "/x", std::nullopt},
      {"http://h:/x", "http", "h", std::nullopt, "/x", std::nullopt},
      {"http://h/p#frag?not", "http", "h", std::nullopt, "/p", std::nullopt},
      {"file:///etc/passwd", "file", "", std::nullopt, "/etc/passwd", std::nullopt},
      {"mailto:a@b.c?subject=x", "mailto", std::nullopt, std::nullopt, "a@b.c", "subject=x"},
      {"about:blank", "about", std::nullopt, std::nullopt, "blank", std::nullopt},
      {"/raw?path=a", "", std::nullopt, std::nullopt, "/raw", "path=a"},
      {"1http://h/", "", std::nullopt, std::nullopt, "1http://h/", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parts = splitUrl(c.url);
    ASSERT_TRUE(parts) << c.url;
    EXPECT_EQ(parts->scheme, c.scheme) << c.url;
    EXPECT_EQ(parts->host, c.host) << c.url;
    EXPECT_EQ(parts->port, c.port) << c.url;
    EXPECT_EQ(parts->path, c.path) << c.url;
    EXPECT_EQ(parts->query, c.query) << c.url;
  }
  EXPECT_FALSE(splitUrl("http://h:65536/"));
  EXPECT_FALSE(splitUrl("http://h:8x/"));
}

TEST(UrlParts, QueryValuesAreDecoded) {
  const auto parts = splitUrl("http://h/raw?a=1&p%61th=x+y%20z&path=second&e=&n");
  ASSERT_TRUE(parts);
  EXPECT_EQ(queryValue(*parts, "path"), "x+y z");  // names decode too; "+" is no space
  EXPECT_EQ(queryValue(*parts, "e"), "");
  EXPECT_EQ(queryValue(*parts, "n"), std::nullopt);
  EXPECT_EQ(queryValue(*parts, "missing"), std::nullopt);
  EXPECT_EQ(queryValue(*splitUrl("http://h/raw"), "path"), std::nullopt);
}

}  // namespace
}  // namespace kivo::testing
