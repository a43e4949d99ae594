/*
 * Checks what happens between a request to close or quit and the end of the app. If the window is
 * marked edited, the core has the page run the save script, and the reply decides: a refusal or an
 * error shows an alert and keeps the app open, another answer lets it end. A saved close goes on
 * through the window, whose handler calls closeRequested a second time. The tests play the page by
 * calling the replies stored in the fake web view.
 */
#include <algorithm>
#include <memory>

#include "core_fixture.h"

namespace kivo::testing {
namespace {

// A function body that awaits the save, so the reply comes after the page has finished. A page
// without window.tavlen yields true and can't hold the app open.
constexpr const char* kSave = "return window.tavlen ? await window.tavlen.save() : true";

class Closing : public CoreTest {
 protected:
  // The engine serves /r; the window closes through the core, as the real one does.
  void SetUp() override {
    app.launched({"Kivo", "/r"});
    engineWritesURL();
    platform.windowFake.onClose = [this] { app.closeRequested(); };
    platform.webViewFake.scripts.clear();
  }

  // Sends the page's own message, so the core has to mark the window itself. The raw string stops
  // before the value, and the value brings the closing brace.
  void markEdited(bool edited) {
    app.scriptMessage(std::string(R"({"type":"dirty","dirty":)") + (edited ? "true}" : "false}"));
  }

  int saves() const {
    return static_cast<int>(std::count(platform.webViewFake.scripts.begin(),
                                       platform.webViewFake.scripts.end(), kSave));
  }

  // The page answers the save it was asked for last.
  void pageSaves(const ScriptResult& result) {
    // Copied first: a reply that makes the core run another script may grow the vector and destroy
    // the callable while it runs.
    auto reply = platform.webViewFake.replies.back();
    reply(result);
  }
};

// Each row has its own platform and app, hiding the fixture's, because a row may end the app.
// Marking the fake window directly is enough, since the core reads the mark there.
TEST_F(Closing, StateTable) {
  enum class Request { close, quit };
  struct Case {
    const char* name;
    bool edited;
    Request request;
    std::optional<ScriptResult> save;  // the page's answer; none when it is not asked
    bool ends;
    std::vector<std::string> alerts;
  };
  const std::string keptOpen = "保存失败,窗口没有关闭。";
  const std::string keptRunning = "保存失败,没有退出。";
  const Case cases[] = {
      {"close, nothing unsaved", false, Request::close, std::nullopt, true, {}},
      {"quit, nothing unsaved", false, Request::quit, std::nullopt, true, {}},
      {"close, saved", true, Request::close, ScriptResult{true, "true"}, true, {}},
      {"close, save yields nothing", true, Request::close, ScriptResult{true, ""}, true, {}},
      {"close, save yields text", true, Request::close, ScriptResult{true, "\"ok\""}, true, {}},
      {"close, save fails", true, Request::close, ScriptResult{true, "false"}, false, {keptOpen}},
      {"close, save throws", true, Request::close, ScriptResult{false, ""}, false, {keptOpen}},
      {"quit, saved", true, Request::quit, ScriptResult{true, "true"}, true, {}},
      {"quit, save fails", true, Request::quit, ScriptResult{true, "false"}, false, {keptRunning}},
      {"quit, save throws", true, Request::quit, ScriptResult{false, ""}, false, {keptRunning}},
  };
  for (const auto& c : cases) {
    FakePlatform platform;
    platform.filesFake.addFile(kEnginePath);
    platform.filesFake.addDirectory("/r");
    RecordingUpdates updates;
    AppDelegate app(platform, updates);
    app.launched({"Kivo", "/r"});
    platform.windowFake.onClose = [&] { app.closeRequested(); };
    platform.windowFake.edited = c.edited;
    platform.webViewFake.scripts.clear();

    if (c.request == Request::close) {
      app.closeRequested();
    } else {
      app.quitRequested();
    }
    EXPECT_EQ(platform.webViewFake.scripts,
              c.save ? std::vector<std::string>{kSave} : std::vector<std::string>())
        << c.name;
    // The text false or a failed script counts as a refusal; an empty result or "ok" passes. After
    // a passed close the window calls closeRequested again, which must end the app although the
    // edited mark is still set.
    if (c.save) platform.webViewFake.replies.back()(*c.save);

    EXPECT_EQ(platform.exits, c.ends ? 1 : 0) << c.name;
    EXPECT_EQ(platform.processesFake.terminated.size(), c.ends ? 1u : 0u) << c.name;
    std::vector<std::string> alerts;
    for (const auto& a : platform.alertsFake.shown) alerts.push_back(a.text);
    EXPECT_EQ(alerts, c.alerts) << c.name;
    EXPECT_EQ(platform.windowFake.edited, c.edited) << c.name;  // only the page changes it
    // A save is asked for once: the close after a successful save passes.
    EXPECT_EQ(platform.webViewFake.scripts.size(), c.save ? 1u : 0u) << c.name;
  }
}

TEST_F(Closing, AFailedSaveAsksAgainNextTime) {
  markEdited(true);
  app.closeRequested();
  pageSaves({true, "false"});
  app.quitRequested();
  pageSaves({false, ""});
  EXPECT_EQ(saves(), 2);
  EXPECT_EQ(platform.exits, 0);
  EXPECT_TRUE(platform.processesFake.running[currentProcess()]);  // the engine keeps running

  app.closeRequested();
  pageSaves({true, "true"});
  EXPECT_EQ(saves(), 3);
  EXPECT_EQ(platform.exits, 1);
}

TEST_F(Closing, OnceSavedForClosingNothingAsksAgain) {
  platform.windowFake.onClose = nullptr;  // the window's close is not answered yet
  markEdited(true);
  app.closeRequested();
  pageSaves({true, "true"});
  EXPECT_EQ(platform.windowFake.closes, 1);
  EXPECT_EQ(platform.exits, 0);
  // The save made for the close also covers this quit, so the count stays at 1.
  app.quitRequested();  // still marked edited
  EXPECT_EQ(saves(), 1);
  EXPECT_EQ(platform.exits, 1);
}

TEST_F(Closing, AnEditUndoneNeedsNoSave) {
  markEdited(true);
  markEdited(false);
  app.quitRequested();
  EXPECT_EQ(saves(), 0);
  EXPECT_EQ(platform.exits, 1);
}

TEST_F(Closing, QuittingStopsTheEngineThenLetsTheUpdaterInstall) {
  markEdited(true);
  std::size_t stoppedBeforeInstall = 0;
  // Runs inside the install step, when the engine must be stopped already and the exit still to
  // come.
  updates.onInstallOnQuit = [&] {
    stoppedBeforeInstall = platform.processesFake.terminated.size();
    EXPECT_EQ(platform.exits, 0);
  };
  app.quitRequested();  // SIGTERM and the desktop session arrive the same way
  app.quitRequested();  // asked again while the page saves: it saves again
  EXPECT_EQ(saves(), 2);
  platform.webViewFake.replies[0]({true, "true"});
  // The first answer has already ended the app; this one must not stop, install or exit again.
  platform.webViewFake.replies[1]({true, "true"});
  EXPECT_EQ(stoppedBeforeInstall, 1u);
  EXPECT_EQ(platform.exits, 1);
  EXPECT_EQ(updates.calls, (std::vector<std::string>{"start", "installOnQuit"}));
}

TEST_F(Closing, ASaveAnsweredAfterTheAppIsGoneDoesNothing) {
  FakePlatform platform;
  platform.filesFake.addFile(kEnginePath);
  auto app = std::make_unique<AppDelegate>(platform, updates);
  app->launched({"Kivo"});
  platform.windowFake.edited = true;
  app->closeRequested();
  app->quitRequested();
  // The platform still holds the replies after this. Each gets a refusal first and a success
  // later, so both the alert path and the closing path must notice that the app is gone.
  app.reset();
  for (const auto& reply : platform.webViewFake.replies) reply({true, "false"});
  for (const auto& reply : platform.webViewFake.replies) reply({true, "true"});
  EXPECT_TRUE(platform.alertsFake.shown.empty());
  EXPECT_EQ(platform.windowFake.closes, 0);
  EXPECT_EQ(platform.exits, 0);
}

}  // namespace
}  // namespace kivo::testing
