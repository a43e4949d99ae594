// The real app under Xvfb: the engine it starts and supervises, the window title from the page,
// the edited mark from the page's "dirty" message, quitting on SIGTERM, and a hostile document
// in the page's /view/ frame that tries every way to post to the app.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "window_harness.h"

namespace kivo::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A file URI as a file manager writes it: every byte outside the unreserved set escaped.
std::string fileUri(const fs::path& path) {
  std::string uri = "file://";
  for (unsigned char c : path.string()) {
    if (std::isalnum(c) || std::strchr("/-._~", c)) {
      uri += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      uri += hex;
    }
  }
  return uri;
}

std::string joined(const std::vector<StateLine>& lines) {
  std::string out;
  for (const auto& l : lines) out += l.event + " " + l.value + "\n";
  return out;
}

TEST(Window, StartsOneEngineShowsThePageTitleAndQuitsOnSigterm) {
  AppRun app;
  fs::path root = app.dir() / "笔记 root";
  write(root / "说明.md", "# 说明\n\n正文。\n");
  app.start({root.string()});

  ASSERT_TRUE(waitFor([&] { return app.windowTitle() == "说明.md — Kivo"; }))
      << "title: " << app.windowTitle() << "\n"
      << joined(app.state()) << app.errorOutput();
  // First launch: the page at its default size below the menu bar, the window centred on the
  // 1400x1000 screen, the page no smaller than 640x480.
  const AppRun::Geometry page = app.pageArea();
  EXPECT_EQ(page, (AppRun::Geometry{0, page.y, 1180, 820}));
  EXPECT_GT(page.y, 0) << "no menu bar above the page";
  const int height = 820 + page.y;
  EXPECT_EQ(app.windowGeometry(), (AppRun::Geometry{110, (1000 - height) / 2, 1180, height}));
  EXPECT_EQ(app.windowMinSize(), std::make_pair(640, 480 + page.y));
  std::vector<pid_t> engines = app.engines();
  ASSERT_EQ(engines.size(), 1u);
  std::string pid = std::to_string(app.pid());
  EXPECT_THAT(commandLine(engines[0]),
              ElementsAre(std::string(KIVO_BUNDLE_DIR) + "/MacOS/tavlen-engine", root.string(),
                          "--no-browser", "--urlfile", app.tmpDir() + "tavlen-" + pid + ".url",
                          "-p", "8642", "--parent", pid));
  EXPECT_TRUE(fs::exists(app.dir() / "home/Library/Logs/tavlen-engine.log"));

  EXPECT_EQ(app.stop(SIGTERM), 0);
  EXPECT_EQ(kill(engines[0], 0), -1) << "the engine outlived the app";
  std::ifstream settings(app.dir() / "home/.config/Kivo/settings.json");
  std::string saved((std::istreambuf_iterator<char>(settings)), {});
  EXPECT_THAT(saved, HasSubstr("\"tavlen-main\""));
  EXPECT_THAT(saved, HasSubstr("\"lastPath\""));
}

// With nothing to open (no path, no last path) the app shows the open panel for documents and
// folders over its empty window; a document typed into the panel opens.
TEST(Window, WithNothingToOpenTheOpenPanelChoosesTheDocument) {
  AppRun app;
  write(app.dir() / "docs/chosen.md", "# chosen\n");
  app.start({});
  const std::string panel = "选择要阅读的文档(Markdown、PDF、Word 等)或文件夹";
  ASSERT_TRUE(waitFor([&] {
    auto titles = app.windowTitles();
    return std::find(titles.begin(), titles.end(), panel) != titles.end();
  })) << joined(app.state());
  EXPECT_TRUE(app.engines().empty());
  // GTK's chooser takes a typed path in its location field (Ctrl+L opens it with its text
  // selected, so a try that lost keys on a busy machine is typed over).
  ASSERT_TRUE(waitFor(
      [&] {
        app.focus(panel);
        app.control('l');
        app.type((app.dir() / "docs/chosen.md").string() + "\n");
        return waitFor([&] { return app.windowTitle() == "chosen.md — Kivo"; },
                       std::chrono::seconds(3));
      },
      std::chrono::seconds(60)))
      << joined(app.state());
  EXPECT_EQ(app.engines().size(), 1u);
  EXPECT_EQ(app.stop(SIGTERM), 0);
}

// A session that ends sends SIGHUP or SIGTERM, a terminal SIGINT: each quits as Quit does.
TEST(Window, SigintAndSighupQuitAndStopTheEngine) {
  for (int signal : {SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    AppRun app;
    write(app.dir() / "docs/a.md", "# a\n");
    app.start({(app.dir() / "docs").string()});
    ASSERT_TRUE(waitFor([&] { return app.windowTitle() == "a.md — Kivo"; }));
    pid_t engine = app.engines().at(0);
    EXPECT_EQ(app.stop(signal), 0);
    EXPECT_EQ(kill(engine, 0), -1) << "the engine outlived the app";
  }
}

// window.open from a click asks for a new window, which the app refuses without a view of its
// own (wx's own answer to that request ends the process).
TEST(Window, ClickedWindowOpenMakesNoWindow) {
  AppRun app;
  write(app.dir() / "docs/open.html",
        "<!doctype html><meta charset=\"utf-8\"><title>open</title><body style=\"margin:0\">"
        "<button style=\"width:100vw;height:100vh\" onclick=\"window.open('/view/a.md')\">"
        "open</button>");
  write(app.dir() / "docs/a.md", "# a\n");
  app.start({(app.dir() / "docs/open.html").string()});
  ASSERT_TRUE(waitFor([&] { return app.windowTitle() == "open.html — Kivo"; }));
  ASSERT_TRUE(waitFor(
      [&] {
        app.click(600, 400);
        return waitFor([&] { return app.has("new-window", app.pageUrl() + "view/a.md"); },
                       std::chrono::seconds(2));
      },
      std::chrono::seconds(40)))
      << joined(app.state());
  EXPECT_EQ(app.windowTitle(), "open.html — Kivo");
  EXPECT_EQ(app.stop(SIGTERM), 0);
}

TEST(Window, RestoresTheSavedFrameAndReloadsAfterTheWebProcessCrashes) {
  AppRun app;
  fs::path root = app.dir() / "docs";
  write(root / "a.md", "# a\n");
  write(app.dir() / "home/.config/Kivo/settings.json",
        R"({"tavlen-main": {"x": 40, "y": 30, "width": 900, "height": 700}})");
  app.start({root.string()});
  ASSERT_TRUE(waitFor([&] { return app.windowTitle() == "a.md — Kivo"; }))
      << joined(app.state()) << app.errorOutput();
  EXPECT_EQ(app.windowGeometry(), (AppRun::Geometry{40, 30, 900, 700}));

  auto loads = [&] {
    int n = 0;
    for (const auto& l : app.state()) n += l.event == "loaded" && l.value.starts_with("http://");
    return n;
  };
  ASSERT_TRUE(waitFor([&] { return loads() == 1; })) << joined(app.state());
  std::vector<pid_t> web = app.webProcesses();
  ASSERT_FALSE(web.empty());
  for (pid_t p : web) kill(p, SIGKILL);
  ASSERT_TRUE(waitFor([&] { return loads() == 2; })) << joined(app.state());
  EXPECT_TRUE(waitFor([&] { return app.windowTitle() == "a.md — Kivo"; }));
  EXPECT_EQ(app.stop(SIGTERM), 0);
}

TEST(Window, KilledEngineIsRestartedThreeTimesAndNotAFourth) {
  AppRun app;
  fs::path root = app.dir() / "docs";
  write(root / "a.md", "# a\n");
  app.start({root.string()});
  ASSERT_TRUE(waitFor([&] { return app.engines().size() == 1; })) << app.errorOutput();

  for (int attempt = 1; attempt <= 4; ++attempt) {
    pid_t engine = app.engines().at(0);
    kill(engine, SIGKILL);
    if (attempt <= 3) {
      ASSERT_TRUE(waitFor([&] {
        auto now = app.engines();
        return now.size() == 1 && now[0] != engine;
      })) << "attempt "
          << attempt << "\n"
          << app.errorOutput();
      EXPECT_THAT(app.errorOutput(), HasSubstr("tavlen: engine exited (attempt " +
                                               std::to_string(attempt) + "), restarting"));
    }
  }
  ASSERT_TRUE(waitFor([&] {
    return app.has("alert",
                   "渲染服务多次意外退出,已停止自动重启\n日志:~/Library/Logs/tavlen-engine.log");
  })) << joined(app.state());
  EXPECT_TRUE(app.engines().empty());
  EXPECT_THAT(app.errorOutput(), Not(HasSubstr("(attempt 4)")));
  EXPECT_EQ(app.stop(SIGTERM), 0);
}

TEST(Window, DirtyMessageFromThePageMarksTheWindowEdited) {
  AppRun app;
  fs::path root = app.dir() / "docs";
  write(root / "edit.txt", "text to edit\n");
  app.start({(root / "edit.txt").string()});
  ASSERT_TRUE(waitFor([&] { return app.windowTitle() == "edit.txt — Kivo"; }))
      << joined(app.state()) << app.errorOutput();
  EXPECT_FALSE(app.has("edited", "true"));

  // The edit button at the right of the top bar, then a key typed into the editor. The page
  // may still be laying out, so typing repeats until the edit shows; the button is clicked again
  // only now and then, as a second click leaves the editor (saving what it holds).
  int round = 0;
  ASSERT_TRUE(waitFor(
      [&] {
        if (round++ % 5 == 0) app.click(-57, 21);
        app.click(600, 300);
        app.type("x");
        return waitFor([&] { return app.has("edited", "true"); }, std::chrono::seconds(1));
      },
      std::chrono::seconds(40)))
      << joined(app.state());
  EXPECT_TRUE(app.has("message", R"({"type":"dirty","dirty":true})"));
  // Quitting with the edit unsaved saves it through the page first.
  EXPECT_EQ(app.stop(SIGTERM), 0) << joined(app.state()) << app.errorOutput();
  std::ifstream saved(root / "edit.txt");
  EXPECT_THAT(std::string((std::istreambuf_iterator<char>(saved)), {}), HasSubstr("x"));
}

TEST(Window, DroppedFilesOpenTheFirstAndDroppedLinksGoToThePage) {
  AppRun app;
  write(app.dir() / "docs/a.md", "# a\n");
  write(app.dir() / "other/第一.md", "# 第一\n");
  write(app.dir() / "other/second.md", "# second\n");
  app.start({(app.dir() / "docs").string()});
  ASSERT_TRUE(waitFor([&] { return app.windowTitle() == "a.md — Kivo"; })) << joined(app.state());
  pid_t first = app.engines().at(0);

  // A web link goes to the page: WebKit asks to navigate to it, and no engine is touched.
  ASSERT_TRUE(app.drag({"https://example.invalid/dropped"}, 600, 400));
  ASSERT_TRUE(waitFor([&] { return app.has("navigation", "https://example.invalid/dropped"); }))
      << joined(app.state());

  EXPECT_EQ(app.engines(), std::vector<pid_t>{first});

  // Files open through the app, only the first, with an engine for its folder; WebKit never
  // navigates to either.
  fs::path one = app.dir() / "other/第一.md";
  ASSERT_TRUE(app.drag({fileUri(one), fileUri(app.dir() / "other/second.md")}, 600, 400));
  ASSERT_TRUE(waitFor([&] { return app.windowTitle() == "第一.md — Kivo"; }))
      << joined(app.state());
  std::vector<pid_t> engines = app.engines();
  ASSERT_EQ(engines.size(), 1u);
  EXPECT_NE(engines[0], first);
  EXPECT_EQ(commandLine(engines[0]).at(1), one.string());
  EXPECT_THAT(joined(app.state()), Not(HasSubstr("navigation file:")));
  EXPECT_EQ(app.stop(SIGTERM), 0);
}

// Every way a document in the page's sandboxed /view/ frame might reach the app, each trying a
// message that would show (the edited mark) or matters (reveal, openExternal, installUpdate).
// When done it navigates its own frame to a marker address: the app sees that navigation after
// anything the document posted before it, as both travel in order from the same web process.
constexpr const char* kHostile = R"HTML(<!doctype html><meta charset="utf-8"><title>hostile</title>
<body>hostile<script>
const messages = [{type: 'dirty', dirty: true, from: 'hostile'},
  {type: 'reveal', path: 'a.md', from: 'hostile'}, {type: 'openExternal', path: 'a.md', from: 'hostile'},
  {type: 'installUpdate', from: 'hostile'}];
const tries = [
  (m) => window.tavlenPost(m),
  (m) => parent.tavlenPost(m),
  (m) => top.tavlenPost(m),
  (m) => window.webkit.messageHandlers.tavlen.postMessage(m),
  (m) => parent.webkit.messageHandlers.tavlen.postMessage(m),
  (m) => document.dispatchEvent(new CustomEvent('kivo-bridge-post', {detail: JSON.stringify(m)})),
  (m) => parent.document.dispatchEvent(new CustomEvent('kivo-bridge-post', {detail: JSON.stringify(m)})),
  (m) => top.postMessage(m, '*'),
  (m) => top.postMessage({type: 'find', query: JSON.stringify(m)}, '*'),
];
for (const m of messages) for (const t of tries) { try { t(m); } catch (e) {} }
setTimeout(() => { location.href = '/view/hostile-done.html'; }, 0);
</script>)HTML";

TEST(Window, HostileViewDocumentCannotPost) {
  AppRun app;
  fs::path root = app.dir() / "docs";
  write(root / "a.md", "# a\n");
  write(root / "hostile.html", kHostile);
  write(root / "hostile-done.html", "<!doctype html><title>done</title>done");
  app.start({(root / "hostile.html").string()});

  ASSERT_TRUE(waitFor([&] {
    for (const auto& l : app.state()) {
      if (l.event == "navigation" && l.value.find("/view/hostile-done.html") != std::string::npos) {
        return true;
      }
    }
    return false;
  })) << joined(app.state());
  // The page's own messages got through on the same channel; nothing of the hostile one did.
  std::string log = joined(app.state());
  EXPECT_THAT(log, HasSubstr("message {\"type\":\"theme\""));
  EXPECT_THAT(log, Not(HasSubstr("hostile\"")));
  EXPECT_FALSE(app.has("edited", "true"));
  EXPECT_EQ(app.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace kivo::testing
