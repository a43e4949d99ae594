/*
 * Drives the core's AppDelegate against a fake platform: the tests call what a real platform would
 * call, such as launched(), load() or scriptMessage(), and then read what the fakes recorded. The
 * three suite names are aliases of one fixture, CoreTest, and only group the tests by subject. An
 * engine start alone does not make the page navigable; tests that need this call engineWritesURL()
 * first. Panel and script replies are held by the fakes, so a test decides when each one arrives.
 */
#include "core/alert_texts.h"
#include "core/window_theme.h"
#include "core_fixture.h"

namespace kivo::testing {
namespace {

using Launch = CoreTest;

// What a launch ended in: the path an engine was started for, or "panel".
std::string launchOutcome(FakePlatform& platform) {
  // An engine start wins over a panel here, so a launch that did both would look like a plain
  // start. The caller counts both lists to rule that out.
  if (!platform.processesFake.started.empty()) {
    return platform.processesFake.started.front().arguments.front();
  }
  return platform.workspaceFake.panels.empty() ? "nothing" : "panel";
}

// Fixes the precedence: paths from the system, then the first argument that exists, then the saved
// last path, then the open panel.
TEST_F(Launch, ChoosesWhatToOpen) {
  struct Case {
    const char* name;
    std::vector<std::string> systemOpen;  // asked before the launch event
    std::vector<std::string> arguments;
    std::optional<std::string> lastPath;
    const char* outcome;
  };
  // In the third row /no/such is missing, so /s is taken, and neither the later /r nor the saved
  // /r counts. The "-s" row names a folder that is added below, which shows that a leading dash
  // excludes an argument even when it exists.
  const Case cases[] = {
      {"system open first", {"/r/a.md"}, {"Kivo", "/s"}, "/s", "/r/a.md"},
      {"system open with no path", {}, {"Kivo", "/s"}, "/s", "nothing"},
      {"first existing argument", {}, {"Kivo", "/no/such", "/s", "/r"}, "/r", "/s"},
      {"dash arguments skipped", {}, {"Kivo", "-psn_0_1", "/no/such"}, "/r", "/r"},
      {"a dash argument that exists", {}, {"Kivo", "-s"}, std::nullopt, "panel"},
      {"relative argument", {}, {"Kivo", "notes"}, std::nullopt, "notes"},
      {"last path gone", {}, {"Kivo"}, "/gone", "panel"},
      {"nothing at all", {}, {"Kivo"}, std::nullopt, "panel"},
  };
  for (const auto& c : cases) {
    // Hides the fixture's platform, so that starts, panels and settings of one case cannot leak
    // into the next.
    FakePlatform platform;
    platform.filesFake.addFile(kEnginePath);
    for (const char* dir : {"/r", "/s", "-s", "notes"}) platform.filesFake.addDirectory(dir);
    platform.filesFake.addFile("/r/a.md");
    if (c.lastPath) platform.settingsFake.texts["lastPath"] = *c.lastPath;
    AppDelegate app(platform, updates);
    // An open request without paths differs from no request at all: it suppresses both the saved
    // path and the panel. The row that expects "nothing" therefore has to make the call with an
    // empty list.
    if (!c.systemOpen.empty() || std::string(c.outcome) == "nothing") {
      app.openRequested(c.systemOpen);
    }
    app.launched(c.arguments);
    EXPECT_EQ(launchOutcome(platform), c.outcome) << c.name;
    // One start or one panel, not both; zero when the system's request was empty.
    EXPECT_EQ(platform.processesFake.started.size() + platform.workspaceFake.panels.size(),
              std::string(c.outcome) == "nothing" ? 0u : 1u)
        << c.name;
    EXPECT_EQ(platform.windowFake.shows, 1) << c.name;  // the window is built once
  }
}

// Checks the panel's settings first, then answers the same panel twice, which the fake allows
// because it keeps the reply callback.
TEST_F(Launch, OpenPanelForFilesAndFoldersOverTheWindow) {
  app.launched({"Kivo"});
  ASSERT_EQ(platform.workspaceFake.panels.size(), 1u);
  const OpenPanelSpec& panel = platform.workspaceFake.panels[0];
  EXPECT_EQ(panel.message, "选择要阅读的文档(Markdown、PDF、Word 等)或文件夹");
  EXPECT_EQ(panel.prompt, "打开");
  EXPECT_TRUE(panel.files && panel.folders && !panel.multiple);
  EXPECT_EQ(panel.extensions.size(), 62u);
  EXPECT_EQ(panel.style, AlertStyle::sheet);
  // Launching also starts the updater, once.
  EXPECT_EQ(updates.calls, std::vector<std::string>{"start"});

  // Cancelling arrives as an empty list and must start nothing.
  platform.workspaceFake.panelReplies[0]({});  // cancelled
  EXPECT_TRUE(platform.processesFake.started.empty());
  platform.workspaceFake.panelReplies[0]({"/r"});
  EXPECT_EQ(app.engine().rootPath(), "/r");
}

TEST_F(Launch, SystemOpenAfterLaunchOpensToo) {
  app.launched({"Kivo"});
  // Only the first of several paths is opened, and the window that the launch has shown is not
  // shown again.
  app.openRequested({"/r/a.md", "/r"});
  ASSERT_EQ(platform.processesFake.started.size(), 1u);
  EXPECT_EQ(platform.processesFake.started[0].arguments[0], "/r/a.md");
  EXPECT_EQ(platform.windowFake.shows, 1);
}

TEST_F(Launch, BuildsTheWindow) {
  struct Case {
    std::optional<Rect> saved;
    bool desktopDark;
  };
  // One case has no saved frame and a light desktop, the other a saved frame and a dark one, so
  // each branch is seen once.
  for (const auto& c : {Case{std::nullopt, false}, Case{Rect{5, 6, 900, 700}, true}}) {
    FakePlatform platform;
    platform.desktopDark = c.desktopDark;
    if (c.saved) platform.settingsFake.frames["tavlen-main"] = *c.saved;
    AppDelegate app(platform, updates);
    app.launched({"Kivo"});
    const FakeWindow& window = platform.windowFake;
    EXPECT_EQ(window.title, "Kivo");
    EXPECT_EQ(window.minSize.width, 640);
    EXPECT_EQ(window.minSize.height, 480);
    EXPECT_EQ(window.contentSize.width, 1180);
    EXPECT_EQ(window.contentSize.height, 820);
    // Centring is only for a window without a saved frame; after a restore it would move the
    // window from where the user left it.
    EXPECT_EQ(window.centred, c.saved ? 0 : 1);
    if (c.saved) {
      EXPECT_EQ(window.currentFrame, *c.saved);
    }
    EXPECT_EQ(window.dark, c.desktopDark);
    // The web view gets the same shade as the window before any page has set a theme.
    EXPECT_EQ(platform.webViewFake.background, c.desktopDark ? kDarkBackground : kLightBackground);
  }
}

using Load = CoreTest;

// A file opens its parent folder as root, a folder opens itself. The extension is compared without
// regard to case, so B.MD opens and x.JPG is refused as .jpg.
TEST_F(Load, ClassifiesThePath) {
  platform.filesFake.addFile("/r/x.JPG");
  platform.filesFake.addFile("/r/Makefile");
  platform.filesFake.addDirectory("/r/photos.jpg");
  platform.filesFake.addDirectory("/r/notes.rtfd");
  platform.filesFake.addFile("/r/B.MD");
  struct Case {
    const char* path;
    std::optional<std::string> root;  // the engine started for this root
    std::optional<std::string> alert;
  };
  const std::string supported = std::string(kUnsupportedAfter);
  // The two folders with extensions differ on purpose: photos.jpg is an ordinary folder and
  // becomes the root, while notes.rtfd is treated as a document, so its root is /r. Makefile has
  // no extension, which leaves a bare dot in the message.
  const Case cases[] = {
      {"/r/missing.md", std::nullopt, "找不到:/r/missing.md"},
      {"/r/x.JPG", std::nullopt, "暂不支持 .jpg" + supported},
      {"/r/Makefile", std::nullopt, "暂不支持 ." + supported},
      {"/r/photos.jpg", "/r/photos.jpg", std::nullopt},
      {"/r/notes.rtfd", "/r", std::nullopt},
      {"/r/B.MD", "/r", std::nullopt},
      {"/r", "/r", std::nullopt},
  };
  for (const auto& c : cases) {
    // The platform is shared by all rows here, so starts are compared with the count before the
    // load, and earlier alerts are cleared.
    const auto startsBefore = platform.processesFake.started.size();
    platform.alertsFake.shown.clear();
    app.load(c.path);
    EXPECT_EQ(platform.processesFake.started.size(), startsBefore + (c.root ? 1 : 0)) << c.path;
    if (c.root) {
      EXPECT_EQ(app.engine().rootPath(), *c.root) << c.path;
    }
    EXPECT_EQ(alertTexts(), c.alert ? std::vector{*c.alert} : std::vector<std::string>()) << c.path;
  }
  // Nothing was visible: the alerts ran modal.
  for (const auto& a : platform.alertsFake.shown) EXPECT_EQ(a.style, AlertStyle::modal);
}

// A path is shown by changing the page's address only when the engine runs, its URL is known and
// the path lies below its root. Each of these conditions is broken once in this test, and each
// time a new engine must start.
TEST_F(Load, NavigatesInThePageOnlyBelowARunningEngine) {
  platform.filesFake.addFile("/r/sub dir/读我.md");
  platform.filesFake.addFile("/other/b.md");
  platform.filesFake.addDirectory("/r/sub dir");
  app.load("/r/a.md");
  app.load("/r/sub dir/读我.md");  // no URL read yet
  // The first engine has not given its URL, so the second load replaces it although the file lies
  // below /r.
  EXPECT_EQ(platform.processesFake.started.size(), 2u);
  EXPECT_EQ(app.engine().rootPath(), "/r/sub dir");
  app.load("/r");
  engineWritesURL();
  struct Case {
    const char* path;
    const char* navigation;  // nullptr: a new engine
  };
  // The part after #/p/ is the path relative to /r, encoded as a single piece: the space becomes
  // %20, the slash %2F and the dot %2E, while the Chinese characters stay as they are.
  const Case cases[] = {
      {"/r/sub dir/读我.md", "http://127.0.0.1:8642/#/p/sub%20dir%2F读我%2Emd"},
      {"/r/a.md", "http://127.0.0.1:8642/#/p/a%2Emd"},
  };
  for (const auto& c : cases) {
    platform.webViewFake.loads.clear();
    app.load(c.path);
    EXPECT_EQ(platform.webViewFake.loads, std::vector<std::string>{c.navigation});
    // Navigating in the page must still update the saved last path and the recent list, just as a
    // new engine would.
    EXPECT_EQ(platform.settingsFake.texts["lastPath"], c.path);
    EXPECT_EQ(platform.workspaceFake.recent.back(), c.path);
  }
  // Still the three starts from the loads above, with the first two engines terminated when they
  // were replaced.
  EXPECT_EQ(platform.processesFake.started.size(), 3u);
  EXPECT_EQ(platform.processesFake.terminated.size(), 2u);

  app.load("/other/b.md");  // outside the root
  EXPECT_EQ(platform.processesFake.started.size(), 4u);
  EXPECT_EQ(app.engine().rootPath(), "/other");
  engineWritesURL();
  // The process is gone but the delegate has not been told, so it has to check for itself that the
  // engine is alive before it reuses the address.
  platform.processesFake.end(currentProcess());  // died, exit not delivered yet
  app.load("/other/b.md");
  EXPECT_EQ(platform.processesFake.started.size(), 5u);
}

// A font is copied into the app's own font folder and the page is told its name. The upper-case
// extension shows that case does not matter here either.
TEST_F(Load, ImportsFontsInsteadOfOpeningThem) {
  platform.filesFake.addFile("/f/My Font.TTF", "font bytes");
  app.load("/f/My Font.TTF");
  EXPECT_TRUE(platform.processesFake.started.empty());
  EXPECT_EQ(
      platform.filesFake.contents["/home/u/Library/Application Support/tavlen/fonts/My Font.TTF"],
      "font bytes");
  EXPECT_EQ(platform.webViewFake.scripts.back(),
            R"(window.tavlen && window.tavlen.reloadFonts("My Font.TTF"))");

  // A missing source and a folder that cannot be made both end in an alert with the system's error
  // text.
  app.load("/f/missing.woff2");
  EXPECT_EQ(alertTexts(), std::vector<std::string>{"导入字体失败:No such file or directory"});
  platform.filesFake.directoryError = "Permission denied";
  app.load("/f/My Font.TTF");
  EXPECT_EQ(alertTexts().back(), "导入字体失败:Permission denied");
  // Still the one script from the successful import; a failed one must not make the page reload
  // its fonts.
  EXPECT_EQ(platform.webViewFake.scripts.size(), 1u);
}

TEST_F(Load, DropsOpenTheFirstFileOnly) {
  app.filesDropped({"/r/a.md", "/r", "/s"});
  ASSERT_EQ(platform.processesFake.started.size(), 1u);
  EXPECT_EQ(platform.processesFake.started[0].arguments[0], "/r/a.md");
  // A drop without paths is ignored and does not open a panel.
  app.filesDropped({});
  EXPECT_EQ(platform.processesFake.started.size(), 1u);
}

using Bridge = CoreTest;

// Sends each kind of message with good and bad fields. A field that is absent or of the wrong type
// must leave the state as it was.
TEST_F(Bridge, MessagesReachTheirEffects) {
  app.launched({"Kivo", "/r"});
  engineWritesURL();
  platform.filesFake.addFile("/r/sub/x.md");
  // The launch may have run scripts of its own; clearing them lets the last check compare the
  // whole list.
  platform.webViewFake.scripts.clear();

  app.scriptMessage(R"({"type":"dirty","dirty":true})");
  EXPECT_TRUE(platform.windowFake.edited);
  // The text "false" is no boolean, so the mark set just before stays.
  app.scriptMessage(R"({"type":"dirty","dirty":"false"})");
  EXPECT_TRUE(platform.windowFake.edited);
  app.scriptMessage(R"({"type":"dirty","dirty":false})");
  EXPECT_FALSE(platform.windowFake.edited);

  app.scriptMessage(R"({"type":"theme","theme":"dark"})");
  EXPECT_EQ(platform.windowFake.dark, true);
  EXPECT_EQ(platform.windowFake.background, kDarkBackground);
  EXPECT_EQ(platform.webViewFake.background, kDarkBackground);
  app.scriptMessage(R"({"type":"theme"})");
  EXPECT_EQ(platform.windowFake.dark, true);
  // An unknown theme name counts as light, unlike a missing one, which changes nothing.
  app.scriptMessage(R"({"type":"theme","theme":"sepia"})");
  EXPECT_EQ(platform.windowFake.dark, false);
  EXPECT_EQ(platform.webViewFake.background, kLightBackground);

  app.scriptMessage(R"({"type":"reveal","path":"sub/x.md"})");
  app.scriptMessage(R"({"type":"reveal","path":"sub/deleted.md"})");
  // Below /r this resolves to /rx/x.md, which begins with the same letters as the root but lies
  // outside it. A plain comparison of prefixes would let it through.
  app.scriptMessage(R"({"type":"reveal","path":"../rx/x.md"})");
  EXPECT_EQ(platform.workspaceFake.revealed, (std::vector<std::string>{"/r/sub/x.md", "/r"}));
  app.scriptMessage(R"({"type":"openExternal","path":"sub/x.md"})");
  // Climbs out of the root, so it must not be opened; the list below holds only the first path.
  app.scriptMessage(R"({"type":"openExternal","path":"../../etc/passwd"})");
  EXPECT_EQ(platform.workspaceFake.openedPaths, std::vector<std::string>{"/r/sub/x.md"});

  app.scriptMessage(R"({"type":"chooseFolder"})");
  app.scriptMessage(R"({"type":"chooseFile"})");
  ASSERT_EQ(platform.workspaceFake.panels.size(), 2u);
  EXPECT_EQ(platform.workspaceFake.panels[0].message, "选择一个文件夹");
  EXPECT_TRUE(platform.workspaceFake.panels[0].extensions.empty());
  EXPECT_FALSE(platform.workspaceFake.panels[0].files);
  EXPECT_EQ(platform.workspaceFake.panels[1].message, "选择要阅读的文件");
  EXPECT_FALSE(platform.workspaceFake.panels[1].folders);

  app.scriptMessage(R"({"type":"checkUpdate"})");
  app.scriptMessage(R"({"type":"autoUpdate","on":false})");
  // Without "on" the message is ignored, so the expected calls hold a single "disable".
  app.scriptMessage(R"({"type":"autoUpdate"})");
  app.scriptMessage(R"({"type":"installUpdate"})");
  EXPECT_EQ(updates.calls,
            (std::vector<std::string>{"start", "check:user", "disable", "installAndRelaunch"}));
  // The state text contains a slash and quotes, and all of them must arrive escaped, because this
  // JSON is placed inside a script.
  const std::string version =
      R"js(window.tavlenSetVersion && window.tavlenSetVersion({"version":"1.2.0 (42)",)js"
      R"js("auto":false,"state":"ready:1.3\/\"x\""}))js";
  EXPECT_EQ(platform.webViewFake.scripts, std::vector<std::string>{version});
}

TEST_F(Bridge, PageAndWindowNotices) {
  app.launched({"Kivo"});
  platform.webViewFake.scripts.clear();
  app.pageLoaded();
  app.windowResized();
  app.fullScreenChanged(true);
  app.fullScreenChanged(false);
  // Loading and resizing each send the same call, hence the two equal entries at the start.
  const std::vector<std::string> scripts = {
      "window.tavlenTL && window.tavlenTL(0, 0)", "window.tavlenTL && window.tavlenTL(0, 0)",
      "document.documentElement.classList.add('is-fullscreen')",
      "document.documentElement.classList.remove('is-fullscreen')"};
  EXPECT_EQ(platform.webViewFake.scripts, scripts);

  app.pageTitleChanged("Notes");
  EXPECT_EQ(platform.windowFake.title, "Notes");
  // An empty page title falls back to the app's name, so the window is never left untitled.
  app.pageTitleChanged("");
  EXPECT_EQ(platform.windowFake.title, "Kivo");
  const std::string longTitle(10000, 'T');
  app.pageTitleChanged(longTitle);
  EXPECT_EQ(platform.windowFake.title, longTitle);

  app.webProcessCrashed();
  EXPECT_EQ(platform.webViewFake.reloads, 1);

  updates.onChange();
  // Four scripts from the notices above plus one for the update; the title changes and the reload
  // add none.
  EXPECT_EQ(platform.webViewFake.scripts.size(), 5u);  // the update state reached the page
}

// Only a failed script or the exact value false counts as not saved. Null, 0 and even the text
// "no" count as saved, so the result is not judged by JavaScript truthiness.
TEST_F(Bridge, SaveAwaitsThePageAndReadsItsValue) {
  struct Case {
    ScriptResult result;
    bool saved;
  };
  const Case cases[] = {
      {{true, "true"}, true},   {{true, ""}, true},  // resolved to nothing, or no page API
      {{true, "null"}, true},   {{true, "0"}, true},  {{true, "\"no\""}, true},
      {{true, "false"}, false}, {{false, ""}, false},  // threw, rejected, or could not run
  };
  for (const auto& c : cases) {
    std::optional<bool> saved;
    app.saveThen([&](bool outcome) { saved = outcome; });
    EXPECT_EQ(platform.webViewFake.scripts.back(),
              "return window.tavlen ? await window.tavlen.save() : true");
    // Tests that the optional is empty, meaning the callback has not run yet. An optional holding
    // false would fail this check.
    EXPECT_FALSE(saved);
    platform.webViewFake.replies.back()(c.result);
    EXPECT_EQ(saved, c.saved) << c.result.json;
  }
}

// The order matters: the frame is stored, the engine stopped and the pending update handed over
// before the app exits.
TEST_F(Bridge, QuittingKeepsTheFrameStopsTheEngineThenInstalls) {
  app.launched({"Kivo", "/r"});
  platform.windowFake.currentFrame = {1, 2, 800, 600};
  app.quitRequested();
  app.closeRequested();  // a second request while quitting changes nothing
  EXPECT_EQ(platform.settingsFake.frames["tavlen-main"], (Rect{1, 2, 800, 600}));
  // One termination, one install and one exit prove that the second request did not run the
  // sequence again.
  EXPECT_EQ(platform.processesFake.terminated.size(), 1u);
  EXPECT_EQ(updates.calls, (std::vector<std::string>{"start", "installOnQuit"}));
  EXPECT_EQ(platform.exits, 1);
}

}  // namespace
}  // namespace kivo::testing
