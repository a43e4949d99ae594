// The Updater's state machine, schedule, texts and scripts' parameters against fake ports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "update/install_scripts.h"
#include "update/texts.h"
#include "update/updater.h"
#include "update_fakes.h"
#include "update_test_support.h"

namespace kivo {
namespace {

using test::Alert;
using ::testing::ElementsAre;

const std::string kFeedA = "https://site.test/update/mac/latest.json";
const std::string kFeedB = "https://repo.test/main/latest.json";
const std::string kPackage = "https://site.test/Kivo-1.5.0.zip";

// `extra` is pasted in before the closing brace, so it must bring its own leading comma, as in
// ",\"notes\":null". The version text is the same in every manifest; the tests vary the build
// number, which decides whether an update is newer.
std::string manifestJson(std::int64_t build, const std::string& url = kPackage,
                         const std::string& extra = "") {
  return "{\"version\":\"1.5.0\",\"build\":" + std::to_string(build) + ",\"url\":\"" + url +
         "\",\"sha256\":\"00\",\"signature\":\"c2ln\"" + extra + "}";
}

// The fakes belong to the fixture and not to an Updater, so several updaters made in one test
// share their logs and answers. Tests change `app` before they call make().
class UpdaterTest : public ::testing::Test {
 protected:
  UpdaterTest() {
    app.bundle = "/Apps/Kivo.app";
    app.pid = 4242;
    app.tempDir = temp.path();
    // Build 142 is the baseline for the manifests below: 151 is newer, 142 is equal, and 100 and 7
    // are older.
    app.info.strings = {{"CFBundleShortVersionString", "1.4.2"},
                        {"CFBundleVersion", "142"},
                        {"CFBundleName", "Kivo"},
                        {"CFBundleIdentifier", "org.kivo.reader"},
                        {"KivoUpdatePublicKey", "key"},
                        {"KivoUpdateCAFile", "/ca.pem"}};
    app.info.lists = {{"KivoFeedURLs", {kFeedA, kFeedB}}};
  }

  // Connects an Updater to the fakes. The staging step is replaced by a function that records its
  // arguments and answers `stageResult`, so no package is unpacked or verified here.
  std::shared_ptr<Updater> make() {
    auto updater = Updater::create({main, alerts, preference, control, http, launcher}, app,
                                   [this](const std::filesystem::path& file, const Manifest& m,
                                          const StagingContext& context) -> StageResult {
                                     staged.push_back({file, m.build, context.updateFolder});
                                     return stageResult;
                                   });
    // The callback holds the updater weakly. The updater keeps the callback, so a shared pointer
    // in it would form a cycle and `reset()` in a test would no longer destroy the updater.
    updater->setOnChange([this, weak = std::weak_ptr<Updater>(updater)] {
      if (auto u = weak.lock()) states.push_back(stateText(u->state()));
    });
    return updater;
  }

  // One check, run to its end.
  std::shared_ptr<Updater> checked(bool userInitiated) {
    auto updater = make();
    updater->check(userInitiated);
    main.drain();
    return updater;
  }

  struct StageCall {
    std::filesystem::path file;
    std::int64_t build;
    std::filesystem::path folder;
  };

  test::TempDir temp;
  RunningApp app;
  test::FakeMain main;
  test::FakeAlerts alerts;
  test::FakePreference preference;
  test::FakeApp control;
  test::FakeHttp http;
  test::FakeLauncher launcher;
  std::vector<StageCall> staged;
  // Staging succeeds unless a test puts an UpdateError here.
  StageResult stageResult = std::filesystem::path("/tmp/stage/Kivo.app");
  std::vector<std::string> states;
};

// Each row runs one check from a fresh updater and compares every state it passed through and
// every alert it showed. Failures and "up to date" are told only to a user who asked, while the
// restart question also appears after a background check.
TEST_F(UpdaterTest, OutcomesOfACheck) {
  const Alert upToDate{"已经是最新版本", "Kivo 1.4.2(142)", {}};
  const Alert unreachable{"检查更新失败", "暂时连不上更新服务器,稍后再试。", {}};
  const Alert restart{"Kivo 1.5.0 已经下载好",
                      "现在重启就能用上新版本;也可以稍后,退出 Kivo 时自动安装。",
                      {"现在重启", "稍后"}};
  // A location missing from `answers` behaves as unreachable. In `states` the empty text is the
  // idle state. The row with build 100 and minSystem 14 shows that the system requirement is
  // examined before the build: the user hears about macOS 14, not that the app is up to date.
  struct Case {
    const char* name;
    std::map<std::string, test::FakeHttp::Reply> answers;
    bool user;
    std::vector<std::string> states;
    std::vector<Alert> alerts;
  } cases[] = {
      {"both unreachable, user", {}, true, {"checking", "failed:检查更新失败"}, {unreachable}},
      {"both unreachable, background", {}, false, {"checking", "failed:检查更新失败"}, {}},
      {"404 then the repository copy",
       {{kFeedA, {404, manifestJson(142)}}, {kFeedB, {200, manifestJson(142)}}},
       true,
       {"checking", ""},
       {upToDate}},
      {"a body without signature counts as failed",
       {{kFeedA, {200, "{\"version\":\"1.5.0\",\"build\":151,\"url\":\"u\",\"sha256\":\"a\"}"}},
        {kFeedB, {200, manifestJson(100)}}},
       true,
       {"checking", ""},
       {upToDate}},
      {"not JSON at both",
       {{kFeedA, {200, "<html>"}}, {kFeedB, {200, "null"}}},
       false,
       {"checking", "failed:检查更新失败"},
       {}},
      {"equal build, background",
       {{kFeedA, {200, manifestJson(142)}}},
       false,
       {"checking", ""},
       {}},
      {"lower build", {{kFeedA, {200, manifestJson(7)}}}, true, {"checking", ""}, {upToDate}},
      {"system too old, build not newer",
       {{kFeedA, {200, manifestJson(100, kPackage, ",\"minSystem\":\"14\"")}}},
       true,
       {"checking", ""},
       {{"有新版本 1.5.0", "需要 macOS 14 或更高版本。", {}}}},
      {"system too old, background",
       {{kFeedA, {200, manifestJson(151, kPackage, ",\"minSystem\":\"13.7\"")}}},
       false,
       {"checking", ""},
       {}},
      {"an empty minSystem asks for nothing",
       {{kFeedA, {200, manifestJson(142, kPackage, ",\"minSystem\":\"\"")}}},
       true,
       {"checking", ""},
       {upToDate}},
      {"newer over http",
       {{kFeedA, {200, manifestJson(151, "http://site.test/p.zip")}}},
       true,
       {"checking", "failed:更新地址无效"},
       {{"更新失败", "更新地址无效", {}}}},
      {"newer with HTTPS in capitals",
       {{kFeedA, {200, manifestJson(151, "HTTPS://site.test/p.zip")}}},
       false,
       {"checking", "failed:更新地址无效"},
       {}},
      {"newer with no host",
       {{kFeedA, {200, manifestJson(151, "https:")}}},
       false,
       {"checking", "failed:更新地址无效"},
       {}},
      {"newer, package 404",
       {{kFeedA, {200, manifestJson(151)}}, {kPackage, {404, "gone"}}},
       true,
       {"checking", "downloading", "failed:下载更新失败"},
       {{"更新失败", "下载更新失败", {}}}},
      {"newer, package unreachable",
       {{kFeedA, {200, manifestJson(151)}}},
       false,
       {"checking", "downloading", "failed:下载更新失败"},
       {}},
      {"newer, staged, background",
       {{kFeedA, {200, manifestJson(151)}}, {kPackage, {200, "zip"}}},
       false,
       {"checking", "downloading", "ready:1.5.0"},
       {restart}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one set of fakes, so the answers are replaced and both logs emptied first;
    // otherwise a row would also see the alerts and states of the rows before it.
    http.answers = c.answers;
    alerts.shown.clear();
    states.clear();
    checked(c.user);
    EXPECT_EQ(states, c.states);
    EXPECT_EQ(alerts.shown, c.alerts);
  }
}

// The text of the staging error is passed on unchanged, both into the failed state and as the
// alert's explanation, and no update is kept.
TEST_F(UpdaterTest, AStagingFailureBecomesTheStateAndTheAlert) {
  http.answers = {{kFeedA, {200, manifestJson(151)}}, {kPackage, {200, "zip"}}};
  stageResult = UpdateError{"更新包签名无效,已丢弃"};
  auto updater = checked(true);
  EXPECT_EQ(stateText(updater->state()), "failed:更新包签名无效,已丢弃");
  EXPECT_THAT(alerts.shown, ElementsAre(Alert{"更新失败", "更新包签名无效,已丢弃", {}}));
  EXPECT_FALSE(updater->staged());
}

TEST_F(UpdaterTest, FeedRequestsAndTheDownloadRequest) {
  http.answers = {{kFeedB, {200, manifestJson(151)}}, {kPackage, {200, "zip"}}};
  auto updater = checked(false);
  // The first location has no answer, so the order is the first feed, the second feed and then the
  // package.
  ASSERT_EQ(http.requests.size(), 3u);
  for (int i : {0, 1}) {
    EXPECT_EQ(http.requests[i].url, i == 0 ? kFeedA : kFeedB);
    EXPECT_THAT(http.requests[i].headers, ElementsAre("User-Agent: Kivo/1.4.2 (142)"));
    EXPECT_EQ(http.requests[i].timeout, std::chrono::seconds(15));
    EXPECT_EQ(http.requests[i].maxBytes, kMaxFeedBytes);
    EXPECT_EQ(http.requests[i].caFile, "/ca.pem");
  }
  const HttpGet& get = http.requests[2];
  EXPECT_EQ(get.url, kPackage);
  // The User-Agent with the app's version goes to the feeds only; the package is requested without
  // extra headers.
  EXPECT_TRUE(get.headers.empty());
  // 512 << 20 is 536870912 bytes, or 512 MiB, as the upper bound of a download.
  EXPECT_EQ(get.maxBytes, std::uint64_t{512} << 20);
  EXPECT_EQ(get.caFile, "/ca.pem");
  ASSERT_EQ(staged.size(), 1u);
  EXPECT_EQ(staged[0].build, 151);
  // The folder name ends in the user id, so two users sharing one temporary folder get separate
  // update folders. The downloaded file lies directly inside it.
  EXPECT_EQ(staged[0].folder, temp.path() / ("kivo-update-" + std::to_string(::getuid())));
  EXPECT_EQ(staged[0].file.parent_path(), staged[0].folder);
  ASSERT_TRUE(updater->staged());
  EXPECT_EQ(updater->staged()->app, "/tmp/stage/Kivo.app");
}

TEST_F(UpdaterTest, NoFeedLocationEndsTheCheckAsFailed) {
  // Without any location nothing is requested, but the check must still end in the failed state
  // and not remain in "checking".
  app.info.lists.clear();
  auto updater = checked(false);
  EXPECT_TRUE(http.requests.empty());
  EXPECT_EQ(stateText(updater->state()), "failed:检查更新失败");
}

TEST_F(UpdaterTest, ChecksWhileCheckingOrDownloadingAreIgnoredButAUserGetsTheOutcome) {
  // With `hold` set, answers wait for release(), which lets the test call check() in the middle of
  // a request.
  http.hold = true;
  http.answers = {{kFeedA, {200, manifestJson(151)}}, {kPackage, {404, ""}}};
  auto updater = make();
  updater->check(false);
  // This call sends no request of its own, but it turns the running background check into one
  // whose outcome the user is told. The alert at the end of the test depends on it.
  updater->check(true);
  updater->check(false);
  EXPECT_EQ(http.requests.size(), 1u);
  // Releasing the feed's answer leads to the package request, which is held in turn, so the
  // updater rests in "downloading" with two requests made.
  http.release();
  main.drain();
  EXPECT_EQ(stateText(updater->state()), "downloading");
  updater->check(false);
  EXPECT_EQ(http.requests.size(), 2u);
  http.release();
  main.drain();
  EXPECT_THAT(states, ElementsAre("checking", "downloading", "failed:下载更新失败"));
  EXPECT_THAT(alerts.shown, ElementsAre(Alert{"更新失败", "下载更新失败", {}}));
  updater->check(false);
  EXPECT_EQ(http.requests.size(), 3u);  // failed lasts until the next check
}

TEST_F(UpdaterTest, InReadyAUserCheckAsksAgainAndNothingIsFetched) {
  http.answers = {{kFeedA, {200, manifestJson(151)}}, {kPackage, {200, "zip"}}};
  auto updater = checked(false);
  ASSERT_EQ(alerts.shown.size(), 1u);
  // The count is taken once the update is ready, so any later request, for a feed or for the
  // package, would show as a difference.
  std::size_t requests = http.requests.size();
  // A background check in the ready state neither asks again nor fetches; only the user's check
  // repeats the question.
  updater->check(false);
  EXPECT_EQ(alerts.shown.size(), 1u);
  updater->check(true);
  EXPECT_EQ(alerts.shown.size(), 2u);
  EXPECT_EQ(alerts.shown[1], alerts.shown[0]);
  EXPECT_EQ(http.requests.size(), requests);
}

// Notes come first, followed by a blank line and the fixed sentence. Empty, null and absent notes
// all leave the sentence alone, without leading blank lines.
TEST_F(UpdaterTest, TheRestartQuestionShowsNotesWhenThereAreAny) {
  const std::string sentence = "现在重启就能用上新版本;也可以稍后,退出 Kivo 时自动安装。";
  struct Case {
    std::string extra;
    std::string informative;
  } cases[] = {
      {",\"notes\":\"修好了搜索\"", "修好了搜索\n\n" + sentence},
      {",\"notes\":\"\"", sentence},
      {",\"notes\":null", sentence},
      {"", sentence},
  };
  for (const auto& c : cases) {
    alerts.shown.clear();
    http.answers = {{kFeedA, {200, manifestJson(151, kPackage, c.extra)}},
                    {kPackage, {200, "zip"}}};
    checked(true);
    ASSERT_EQ(alerts.shown.size(), 1u) << c.extra;
    EXPECT_EQ(alerts.shown[0].informative, c.informative) << c.extra;
  }
}

TEST_F(UpdaterTest, RestartNowStartsTheInstallScriptWithRelaunchAndQuits) {
  http.answers = {{kFeedA, {200, manifestJson(151)}}, {kPackage, {200, "zip"}}};
  // The answer is the index of the chosen button, and 0 is the restart button, the first in the
  // list.
  alerts.answer = 0;
  auto updater = checked(false);
  ASSERT_EQ(launcher.launches.size(), 1u);
  EXPECT_EQ(launcher.launches[0].script, installScript());
  // The first argument is the process id, the third the staged app, and the last says whether to
  // relaunch: "1" here and "0" when installing at quit.
  EXPECT_THAT(launcher.launches[0].args,
              ElementsAre("4242", "/Apps/Kivo.app", "/tmp/stage/Kivo.app", "/Apps/Kivo.app", "1"));
  EXPECT_EQ(control.terminations, 1);
  // Once the script has started, the staged update is given up and `scheduled` is set, while the
  // state text stays "ready". Both flags are needed to tell a waiting update from one already
  // handed over.
  EXPECT_FALSE(updater->staged());
  EXPECT_TRUE(updater->scheduled());
  EXPECT_EQ(stateText(updater->state()), "ready:1.5.0");
  updater->installOnQuit();  // the script already waits for this process
  EXPECT_EQ(launcher.launches.size(), 1u);
  updater->check(true);  // nothing staged any more: no question
  EXPECT_EQ(alerts.shown.size(), 1u);
}

TEST_F(UpdaterTest, AScriptThatCannotStartKeepsTheUpdateForTheNextQuit) {
  http.answers = {{kFeedA, {200, manifestJson(151)}}, {kPackage, {200, "zip"}}};
  alerts.answer = 0;
  // The launcher records the attempt but reports failure. The app must then neither quit nor drop
  // the staged update, since no script is waiting to install it.
  launcher.starts = false;
  auto updater = checked(false);
  EXPECT_EQ(control.terminations, 0);
  EXPECT_TRUE(updater->staged());
  updater->installAndRelaunch();
  EXPECT_EQ(control.terminations, 0);
  launcher.starts = true;
  updater->installOnQuit();
  // The three attempts are the answer to the question, installAndRelaunch() and installOnQuit().
  // Only the last one starts, and it carries "0" because the user is already quitting.
  ASSERT_EQ(launcher.launches.size(), 3u);
  EXPECT_EQ(launcher.launches[2].args.back(), "0");
  EXPECT_EQ(control.terminations, 0);
  EXPECT_TRUE(updater->scheduled());
}

TEST_F(UpdaterTest, LaterInstallsAtQuitWithoutRelaunch) {
  http.answers = {{kFeedA, {200, manifestJson(151)}}, {kPackage, {200, "zip"}}};
  auto updater = checked(true);
  // No answer was chosen in this test, and the fake's default does not count as restarting, so
  // nothing is launched until the quit.
  EXPECT_TRUE(launcher.launches.empty());
  updater->installOnQuit();
  ASSERT_EQ(launcher.launches.size(), 1u);
  EXPECT_THAT(launcher.launches[0].args,
              ElementsAre("4242", "/Apps/Kivo.app", "/tmp/stage/Kivo.app", "/Apps/Kivo.app", "0"));
  // The app is already quitting when installOnQuit() runs, so it must not ask for termination
  // itself.
  EXPECT_EQ(control.terminations, 0);
}

TEST_F(UpdaterTest, InstallUpdateWithNothingStagedDoesNothing) {
  auto updater = make();
  updater->installAndRelaunch();
  updater->promptRestart();
  EXPECT_TRUE(launcher.launches.empty());
  EXPECT_TRUE(alerts.shown.empty());
  EXPECT_EQ(control.terminations, 0);
}

// With no update staged, quitting may still launch the rename script. The new path is the bundle's
// own parent folder plus CFBundleName and ".app".
TEST_F(UpdaterTest, AtQuitALegacyBundleIsRenamedUnlessTheNameIsTaken) {
  app.bundle = temp.path() / "Vesk.app";
  auto updater = make();
  updater->installOnQuit();
  ASSERT_EQ(launcher.launches.size(), 1u);
  EXPECT_EQ(launcher.launches[0].script, renameScript());
  EXPECT_THAT(launcher.launches[0].args,
              ElementsAre("4242", app.bundle.string(), (temp.path() / "Kivo.app").string()));
  // A second call on the same updater launches nothing, so two scripts never wait to rename one
  // bundle.
  updater->installOnQuit();
  EXPECT_EQ(launcher.launches.size(), 1u);

  // Three situations follow that must leave the launch count at 1: the new name already exists,
  // the bundle has no CFBundleName, and the bundle already carries the right name.
  std::filesystem::create_directory(temp.path() / "Kivo.app");
  make()->installOnQuit();
  app.info.strings.erase("CFBundleName");
  make()->installOnQuit();
  app.bundle = temp.path() / "Kivo.app";
  make()->installOnQuit();
  EXPECT_EQ(launcher.launches.size(), 1u);
}

TEST_F(UpdaterTest, StartArmsTheTimerAndTheFirstCheck) {
  auto updater = make();
  updater->start();
  // The repeating timer runs every 21600 seconds, which is six hours, and the first check comes
  // ten seconds after the start.
  EXPECT_THAT(main.intervals, ElementsAre(std::chrono::seconds(21600)));
  EXPECT_THAT(main.delays, ElementsAre(std::chrono::seconds(10)));
  EXPECT_TRUE(http.requests.empty());
  main.runLater();
  EXPECT_EQ(http.requests.size(), 2u);  // both locations, and no alert
  EXPECT_TRUE(alerts.shown.empty());
  // No answers are set, so a check asks both locations and fails. The delayed check makes two
  // requests, and the timer's check brings the total to four.
  main.tick();
  main.drain();
  EXPECT_EQ(http.requests.size(), 4u);

  updater->setEnabled(false);
  // Switching off both stores the choice and cancels the running timer; switching on arms exactly
  // one timer again.
  EXPECT_EQ(preference.stored, false);
  EXPECT_EQ(main.liveTimers, 0);
  updater->setEnabled(true);
  EXPECT_EQ(main.liveTimers, 1);
  EXPECT_EQ(http.requests.size(), 4u);  // turning it on does not check at once
}

TEST_F(UpdaterTest, WithAutomaticChecksOffNothingRunsByItself) {
  preference.stored = false;
  auto updater = make();
  updater->start();
  EXPECT_EQ(main.liveTimers, 0);
  // Running the delayed work as well shows that the first check respects the preference, not only
  // the repeating timer.
  main.runLater();
  EXPECT_TRUE(http.requests.empty());
}

TEST_F(UpdaterTest, CallbacksDoNothingOnceTheUpdaterIsGone) {
  http.hold = true;
  // Only the second location has an answer, so the first fails on release, and a living updater
  // would go on to ask the second.
  http.answers = {{kFeedB, {200, manifestJson(151)}}};
  auto updater = make();
  updater->start();
  updater->check(false);
  // This drops the only strong reference, so the held request and the delayed check now outlive
  // the updater and must notice that it is gone.
  updater.reset();
  http.release();  // the first location failed: the second is not asked
  EXPECT_EQ(http.requests.size(), 1u);
  main.runLater();
  main.drain();
  EXPECT_THAT(states, ElementsAre("checking"));
  EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(UpdaterTest, TheVersionAndThePreferenceAsThePageSeesThem) {
  auto updater = make();
  EXPECT_EQ(updater->versionText(), "1.4.2 (142)");
  EXPECT_TRUE(updater->enabled());  // never stored
  // The same updater sees the change at once, so the preference is read on each call and not
  // remembered from its creation.
  preference.stored = false;
  EXPECT_FALSE(updater->enabled());
  app.info.strings.erase("CFBundleShortVersionString");
  app.info.strings.erase("CFBundleVersion");
  auto bare = make();
  EXPECT_EQ(bare->versionText(), "? (?)");
  EXPECT_EQ(bare->currentVersion(), "?");
  EXPECT_EQ(bare->currentBuild(), 0);
  // The version text shows the stored string as it is, while the numeric build of "142b" is 142.
  app.info.strings["CFBundleVersion"] = "142b";
  EXPECT_EQ(make()->versionText(), "? (142b)");
}

TEST(UpdateStateText, NamesEveryState) {
  Manifest m;
  m.version = "1.5.0";
  EXPECT_EQ(stateText(Idle{}), "");
  EXPECT_EQ(stateText(Checking{}), "checking");
  EXPECT_EQ(stateText(Downloading{}), "downloading");
  // Only the manifest's version appears in the text; the path of the staged app does not.
  EXPECT_EQ(stateText(Ready{m, "/x/Kivo.app"}), "ready:1.5.0");
  EXPECT_EQ(stateText(Failed{"检查更新失败"}), "failed:检查更新失败");
}

// Failing twice with the same text is reported twice. States are not compared before the callback
// runs, so a listener must accept repeats.
TEST_F(UpdaterTest, EveryAssignmentCallsOnChange) {
  auto updater = make();
  updater->fail("x", false);
  updater->fail("x", false);
  EXPECT_THAT(states, ElementsAre("failed:x", "failed:x"));
}

TEST_F(UpdaterTest, CurrentBuildFollowsTheBundleVersion) {
  struct Case {
    const char* version;
    std::int64_t build;
  } cases[] = {{"142b", 142}, {"142.1", 142}, {"b142", 0}};
  for (const auto& c : cases) {
    app.info.strings["CFBundleVersion"] = c.version;
    EXPECT_EQ(make()->currentBuild(), c.build) << c.version;
  }
  // With no bundle version the current build is 0, so a manifest with build 1 already counts as
  // newer.
  app.info.strings.erase("CFBundleVersion");
  http.answers = {{kFeedA, {200, manifestJson(1)}}, {kPackage, {200, "zip"}}};
  auto updater = checked(false);
  EXPECT_EQ(stateText(updater->state()), "ready:1.5.0");  // any build of 1 or more is newer
}

}  // namespace
}  // namespace kivo
