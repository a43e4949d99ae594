// The real app's navigation policy under Xvfb: a followed link to an outside address goes to the
// desktop's opener (a stand-in on PATH records it) and the view stays on the reader page, as does
// a raw link to a file of the served folder; a page that cannot load is reported with WebKit's
// description of the failure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "window_harness.h"
#include "window_steps.h"

namespace kivo::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(WindowNavigation, OutsideLinkGoesToTheDesktopOpenerAndNotIntoTheView) {
  AppRun app;
  FakeOpener opener(app.dir() / "bin");
  fs::path root = app.dir() / "docs";
  // A link whose text fills most of the document, so a click in the middle follows it.
  std::string text;
  for (int i = 0; i < 60; ++i) text += "外部链接 outside link ";
  write(root / "links.md", "# 链接\n\n[" + text + "](https://example.com/a?b=1)\n");
  ASSERT_TRUE(startShowing(app, root / "links.md", "links.md"))
      << joined(app.state()) << app.errorOutput();

  // The page may still be laying out: the clicks repeat until something is opened. Four points
  // a few pixels apart down the text: some hit a line's letters, not the gap between lines.
  ASSERT_TRUE(waitFor([&] {
    for (int y = 250; y < 278; y += 7) app.click(700, y);
    return waitFor([&] { return !opener.opened().empty(); }, std::chrono::seconds(2));
  })) << joined(app.state());
  EXPECT_THAT(opener.opened(), Each(std::string("https://example.com/a?b=1")));
  for (const auto& l : app.state()) {
    if (l.event == "loaded") {
      EXPECT_THAT(l.value, Not(HasSubstr("example.com")));
    }
  }
  EXPECT_EQ(app.windowTitle(), "links.md — Kivo");
  EXPECT_EQ(app.stop(SIGTERM), 0);
}

TEST(WindowNavigation, ARawLinkOpensItsFileInTheDefaultAppOnlyInsideTheRoot) {
  AppRun app;
  FakeOpener opener(app.dir() / "bin");
  fs::path root = app.dir() / "docs";
  write(app.dir() / "outside.txt", "not to be opened\n");
  write(root / "report.xlsx", "a workbook");
  // Two links, one above the other at the top of the page: the first leaves the root, the
  // second names a file in it.
  const std::string link =
      R"(<a style="display:block;height:260px;background:#ddd" href="/raw?path=)";
  write(root / "links.html", "<!doctype html><html><body style=\"margin:0\">" + link +
                                 "..%2Foutside.txt\">外面</a>" + link +
                                 "report.xlsx\">里面</a></body></html>");
  ASSERT_TRUE(startShowing(app, root / "links.html", "links.html"))
      << joined(app.state()) << app.errorOutput();

  // The view may still be loading: each click repeats until it is seen. The outside link's
  // request is decided before the inside link is clicked; a second click in a row could cancel
  // the first's navigation before it is asked about.
  const auto asked = [&](const std::string& tail) {
    for (const auto& l : app.state()) {
      if (l.event == "navigation" && l.value.ends_with(tail)) return true;
    }
    return false;
  };
  ASSERT_TRUE(waitFor([&] {
    app.click(600, 200);
    return waitFor([&] { return asked("/raw?path=..%2Foutside.txt"); }, std::chrono::seconds(2));
  })) << joined(app.state());
  ASSERT_TRUE(waitFor([&] {
    app.click(600, 420);
    return waitFor([&] { return !opener.opened().empty(); }, std::chrono::seconds(2));
  })) << joined(app.state());
  EXPECT_THAT(opener.opened(), ElementsAre((root / "report.xlsx").string()));
  EXPECT_EQ(app.windowTitle(), "links.html — Kivo");
  EXPECT_EQ(app.stop(SIGTERM), 0);
}

TEST(WindowNavigation, APageThatCannotLoadIsReportedWithTheSystemsDescription) {
  AppRun app;
  fs::path root = app.dir() / "docs";
  write(root / "a.md", "# a\n");
  ASSERT_TRUE(startShowing(app, root, "a.md")) << joined(app.state()) << app.errorOutput();
  // The engine gone for good (its fourth exit is not restarted), then the web process too: the
  // view reloads the page from an address where nothing answers. Each engine is killed once it
  // listens, and its port is held at once: engines of other programs (tests running beside this
  // one) start their search for a free port where this one's did.
  const std::string gaveUp =
      "渲染服务多次意外退出,已停止自动重启\n日志:~/Library/Logs/tavlen-engine.log";
  std::vector<std::unique_ptr<HeldPort>> held;
  for (pid_t last = 0; !app.has("alert", gaveUp);) {
    pid_t engine = 0;
    int port = 0;
    ASSERT_TRUE(waitFor([&] {
      auto engines = app.engines();
      if (!engines.empty() && engines[0] != last) port = listeningPort(engine = engines[0]);
      return port != 0 || app.has("alert", gaveUp);
    })) << joined(app.state());
    if (port == 0) break;
    kill(last = engine, SIGKILL);
    held.push_back(std::make_unique<HeldPort>(port));
    ASSERT_TRUE(held.back()->held()) << "port " << port << " taken by another program";
  }
  const auto failures = [&] {
    for (const auto& h : held) h->refuse();
    int n = 0;
    for (const auto& l : app.state())
      n += l.event == "alert" && l.value.starts_with("页面加载失败:");
    return n;
  };
  // The load of the last restarted engine's address may already have failed and been
  // reported before the web process goes; either report carries the system's description.
  for (pid_t p : app.webProcesses()) kill(p, SIGKILL);
  ASSERT_TRUE(waitFor([&] { return failures() > 0; })) << joined(app.state());
  EXPECT_EQ(app.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace kivo::testing
