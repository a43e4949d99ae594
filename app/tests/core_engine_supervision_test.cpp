/*
 * Checks how the core starts, watches, restarts and stops the engine process. Loading a path stops
 * the engine that ran before, starts a new one and polls for the URL file; the address found there
 * goes to the web view. Time and processes are fakes, so a test moves the poll on with fireAll and
 * reports an exit with processExited. Restarts are counted up to a limit, a new load resets the
 * count, and quitting waits a bounded time for the engine to end.
 */
#include "core/alert_texts.h"
#include "core_fixture.h"

namespace kivo::testing {
namespace {

using Supervision = CoreTest;

TEST_F(Supervision, StartsTheEngineWithTheExactCommandLine) {
  // The leftover must be gone before the poll starts, or a tick could take the old address for the
  // new engine's.
  platform.filesFake.addFile(kUrlFile, "http://127.0.0.1:9999/ from an earlier run");
  app.load("/r");
  ASSERT_EQ(platform.processesFake.started.size(), 1u);
  const ProcessSpec& spec = platform.processesFake.started[0];
  EXPECT_EQ(spec.executable, kEnginePath);
  const std::vector<std::string> arguments = {"/r", "--no-browser", "--urlfile", kUrlFile,
                                              "-p", "8642",         "--parent",  "4711"};
  EXPECT_EQ(spec.arguments, arguments);
  EXPECT_EQ(spec.stderrPath, "/home/u/Library/Logs/tavlen-engine.log");
  EXPECT_TRUE(platform.filesFake.directories.contains("/home/u/Library/Logs"));
  EXPECT_EQ(platform.filesFake.kind(kUrlFile), FileKind::missing);  // an old URL is never read
  EXPECT_EQ(app.engine().rootPath(), "/r");
  EXPECT_EQ(platform.settingsFake.texts["lastPath"], "/r");
  EXPECT_EQ(platform.workspaceFake.recent, std::vector<std::string>{"/r"});
  ASSERT_EQ(platform.timersFake.active.size(), 1u);
  EXPECT_EQ(platform.timersFake.active.begin()->second.interval, std::chrono::milliseconds(50));
  EXPECT_TRUE(platform.timersFake.active.begin()->second.repeating);
}

TEST_F(Supervision, LoadsTheURLTheEngineWrites) {
  app.load("/r/a.md");
  EXPECT_EQ(app.engine().rootPath(), "/r");
  platform.timersFake.fireAll();  // no file yet
  platform.filesFake.addFile(kUrlFile, "127.0.0.1:8643");
  platform.timersFake.fireAll();  // no scheme
  EXPECT_TRUE(platform.webViewFake.loads.empty());
  // The port differs from the 8642 on the command line: the written address is the one that
  // counts. The helper adds a newline, which the loaded URL no longer has.
  engineWritesURL("http://127.0.0.1:8643/");
  EXPECT_EQ(platform.webViewFake.loads, std::vector<std::string>{"http://127.0.0.1:8643/"});
  EXPECT_EQ(app.engine().serverURL(), "http://127.0.0.1:8643/");
  EXPECT_TRUE(platform.timersFake.active.empty());
  EXPECT_EQ(platform.filesFake.kind(kUrlFile), FileKind::missing);
  EXPECT_TRUE(platform.alertsFake.shown.empty());
}

// Ticks are 50 ms apart, so 200 of them cover 10 seconds without an alert and the next one gives
// up. Text that isn't the engine's address, even a full https URL, is treated like a missing file,
// and the poll goes on.
TEST_F(Supervision, GivesUpOnTheTwoHundredAndFirstTick) {
  struct Case {
    const char* name;
    std::optional<std::string> content;  // none: the engine never writes
  };
  const Case cases[] = {{"never written", std::nullopt},
                        {"garbage", std::string("\x01\x02garbage")},
                        {"no scheme", std::string("127.0.0.1:8642/")},
                        {"not the engine", std::string("https://example.com/")}};
  for (const auto& c : cases) {
    FakePlatform fresh;
    fresh.filesFake.addFile(kEnginePath);
    fresh.filesFake.addDirectory("/r");
    AppDelegate delegate(fresh, updates);
    delegate.load("/r");
    // Written after load, because load removes a file that is already there.
    if (c.content) fresh.filesFake.addFile(kUrlFile, *c.content);
    for (int tick = 1; tick <= 200; ++tick) fresh.timersFake.fireAll();
    EXPECT_TRUE(fresh.alertsFake.shown.empty()) << c.name;
    fresh.timersFake.fireAll();
    ASSERT_EQ(fresh.alertsFake.shown.size(), 1u) << c.name;
    EXPECT_EQ(fresh.alertsFake.shown[0].text, kStartTimedOut);
    EXPECT_EQ(fresh.alertsFake.shown[0].title, "Kivo");
    EXPECT_TRUE(fresh.timersFake.active.empty()) << c.name;
    EXPECT_TRUE(fresh.webViewFake.loads.empty()) << c.name;
    EXPECT_TRUE(fresh.processesFake.terminated.empty()) << c.name;  // left running
  }
}

TEST_F(Supervision, ReportsAMissingEngineOrAFailedLaunch) {
  app.load("/r");
  engineWritesURL();
  // The start fails after the old engine was stopped, so none is left running, while the root and
  // the URL keep their old values.
  platform.processesFake.startError = "Permission denied";
  app.load("/r");
  EXPECT_EQ(alertTexts(), std::vector<std::string>{"无法启动渲染引擎\n(Permission denied)"});
  EXPECT_FALSE(app.engine().running());
  EXPECT_EQ(platform.processesFake.terminated.size(), 1u);  // the previous one was stopped
  EXPECT_EQ(app.engine().rootPath(), "/r");
  EXPECT_EQ(app.engine().serverURL(), "http://127.0.0.1:8642/");

  // The engine's file is looked for before a start is tried; otherwise the start error, which is
  // still set, would be reported again.
  platform.filesFake.contents.erase(kEnginePath);
  app.load("/r");
  EXPECT_EQ(alertTexts().back(), kEngineMissing);
  EXPECT_TRUE(platform.timersFake.active.empty());
}

TEST_F(Supervision, RestartsThreeTimesAndReportsTheFourthExit) {
  app.load("/r");
  for (int attempt = 1; attempt <= 3; ++attempt) {
    // Taken before the exit is reported, because the restart makes currentProcess() return the new
    // engine.
    const ProcessHandle process = currentProcess();
    platform.processesFake.end(process);
    app.processExited(process);
    EXPECT_EQ(platform.logLines.back(),
              "tavlen: engine exited (attempt " + std::to_string(attempt) + "), restarting");
    EXPECT_EQ(platform.processesFake.started.size(), static_cast<std::size_t>(attempt + 1));
    EXPECT_EQ(platform.processesFake.started.back().arguments,
              platform.processesFake.started.front().arguments);
  }
  // The fourth exit is past the limit: still 4 starts and 3 log lines, and an alert instead of a
  // restart.
  platform.processesFake.end(currentProcess());
  app.processExited(currentProcess());
  EXPECT_EQ(platform.processesFake.started.size(), 4u);
  EXPECT_EQ(alertTexts(), std::vector<std::string>{std::string(kTooManyExits)});
  EXPECT_EQ(platform.logLines.size(), 3u);
  EXPECT_FALSE(app.engine().running());

  // Opening a path counts afresh.
  app.load("/r");
  platform.processesFake.end(currentProcess());
  app.processExited(currentProcess());
  EXPECT_EQ(platform.logLines.back(), "tavlen: engine exited (attempt 1), restarting");
}

TEST_F(Supervision, RestartRechecksWhetherThePathIsAFolder) {
  platform.filesFake.addDirectory("/r/notes.rtfd");
  app.load("/r/notes.rtfd");
  EXPECT_EQ(app.engine().rootPath(), "/r");  // a bundle is a document
  // With both folders gone, the root still comes out as the parent, /r, so it is the second start
  // that shows the restart happened.
  platform.filesFake.directories.erase("/r/notes.rtfd");
  platform.filesFake.directories.erase("/r");
  platform.processesFake.end(currentProcess());
  app.processExited(currentProcess());
  EXPECT_EQ(platform.processesFake.started.size(), 2u);
  EXPECT_EQ(app.engine().rootPath(), "/r");  // gone: counts as a document
}

TEST_F(Supervision, AStoppedOrReplacedEngineIsNotRestarted) {
  app.load("/r");
  const ProcessHandle first = currentProcess();
  platform.filesFake.addDirectory("/s");
  app.load("/s");
  // The exit of the replaced engine arrives late and is told from the running one by its handle.
  // Acting on it would restart an engine that is still running.
  app.processExited(first);
  EXPECT_TRUE(platform.logLines.empty());
  EXPECT_EQ(platform.processesFake.started.size(), 2u);
  EXPECT_EQ(platform.processesFake.terminated, std::vector<ProcessHandle>{first});
  app.processExited(0);
  app.processExited(999);
  EXPECT_TRUE(platform.logLines.empty());
}

// 1.5 seconds in steps of 20 ms make 75 sleeps, the count expected for an engine that never ends.
TEST(StopServer, WaitsInTwentyMillisecondStepsUpToOneAndAHalfSeconds) {
  struct Case {
    const char* name;
    int sleepsBeforeExit;  // -1: never ends
    std::size_t expectedSleeps;
  };
  const Case cases[] = {
      {"ends at once", 0, 0}, {"ends after 3 steps", 3, 3}, {"never ends", -1, 75}};
  for (const auto& c : cases) {
    FakePlatform platform;
    platform.filesFake.addFile(kEnginePath);
    platform.filesFake.addDirectory("/r");
    // Ending at once needs this flag: onSleep runs during a sleep, too late for a case that
    // expects none.
    platform.processesFake.endOnTerminate = c.sleepsBeforeExit == 0;
    RecordingUpdates updates;
    AppDelegate app(platform, updates);
    app.load("/r");
    const ProcessHandle process = platform.processesFake.lastHandle;
    platform.onSleep = [&] {
      // The size already includes the current sleep, so 3 ends the process during the third and no
      // fourth follows; -1 never matches.
      if (static_cast<int>(platform.sleeps.size()) == c.sleepsBeforeExit) {
        platform.processesFake.end(process);
      }
    };
    app.quitRequested();
    EXPECT_EQ(platform.sleeps.size(), c.expectedSleeps) << c.name;
    for (const auto step : platform.sleeps) EXPECT_EQ(step, std::chrono::microseconds(20000));
    // Even when the wait runs out, one termination is recorded and the quit goes on to install and
    // exit.
    EXPECT_EQ(platform.processesFake.terminated, std::vector<ProcessHandle>{process}) << c.name;
    EXPECT_FALSE(app.engine().running()) << c.name;
    EXPECT_EQ(updates.calls.back(), "installOnQuit") << c.name;
    EXPECT_EQ(platform.exits, 1) << c.name;
  }
}

}  // namespace
}  // namespace kivo::testing
