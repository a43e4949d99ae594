// The install and rename scripts, run for real by /bin/sh on bundles in folders whose names hold
// blanks, quotes and other shell characters, and the detached start of a script.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "update/detached_process.h"
#include "update/install_scripts.h"
#include "update_test_support.h"

extern char** environ;

namespace kivo {
namespace {

using namespace std::chrono_literals;

// A folder name that breaks any script that pastes values into its text.
const std::string kAwkward = "in 'st\"all $HOME `x` -dir";

class InstallTest : public ::testing::Test {
 protected:
  InstallTest() {
    folder = temp.path() / kAwkward;
    // The staged side has blanks and quotes too, so both the source and the destination of the
    // copy test the script's quoting.
    stagingFolder = temp.path() / "staging 'new'" / "vesk-update-151";
    marker = temp.path() / "started";
    tools = temp.path() / "tools";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(tools);
  }

  // A bundle whose executable appends WHO to the marker file when started.
  std::filesystem::path bundle(const std::filesystem::path& at, const std::string& who) {
    test::writeFile(at / "Contents/MacOS/Kivo",
                    "#!/bin/sh\nprintf '%s\\n' '" + who + "' >> \"$KIVO_TEST_MARKER\"\n", 0755);
    // The unusual mode and the relative link below are there so that a test can see whether the
    // copy preserves permissions and symlinks.
    test::writeFile(at / "Contents/Resources/version", who, 0640);
    std::filesystem::create_directory_symlink("Resources", at / "Contents/Current");
    return at;
  }

  // Runs the script to its end the way runDetached starts it, but waiting for it; `pid` names a
  // process that has already ended.
  int run(const std::string& script, const std::vector<std::string>& args) {
    // With `sh -c`, the word after the script becomes $0, so this extra "sh" makes the first real
    // argument $1.
    std::vector<std::string> words{"sh", "-c", script, "sh"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of `words`, which therefore must not change or grow
    // before the spawn.
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // `tools` comes first in PATH, so a fake `cp` or `mv` placed there shadows the system's. The
    // script gets no other variables from the test's environment.
    std::vector<std::string> env{"KIVO_TEST_MARKER=" + marker.string(),
                                 "PATH=" + tools.string() + ":/usr/bin:/bin"};
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A script killed by a signal gives -1, as does one that could not be started, so neither is
    // mistaken for an exit status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Waiting for the child matters: until it is reaped, its pid still belongs to a zombie process.
  // The child leaves through _exit so that it doesn't run the test program's exit handlers.
  std::string endedPid() {
    pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return std::to_string(pid);
  }

  // The marker's lines once `count` apps have started (they start in the background).
  std::string started(std::size_t count = 1) {
    // Polls for up to 200 × 50 ms, about ten seconds. On a timeout the text found so far is
    // returned, so the caller's comparison fails and shows it.
    for (int i = 0; i < 200; ++i) {
      auto text = test::readFile(marker);
      if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= count) {
        return text;
      }
      std::this_thread::sleep_for(50ms);
    }
    return test::readFile(marker);
  }

  // A cp that makes a half copy and fails, as a full disk would.
  void failingCopy() {
    // The empty `for` loop leaves `last` holding the final argument, the copy's destination. The
    // fake creates that folder with a file `half` in it and then fails, so the script has a
    // partial bundle to clean up.
    test::writeFile(tools / "cp",
                    "#!/bin/sh\nfor last; do :; done\nmkdir -p \"$last\" && echo half > "
                    "\"$last/half\"\nexit 1\n",
                    0755);
  }

  test::TempDir temp;
  std::filesystem::path folder, stagingFolder, marker, tools;
};

TEST_F(InstallTest, ReplacesTheBundleInPlaceAndRelaunchesTheNewOne) {
  auto cur = bundle(folder / "Kivo.app", "old");
  auto fresh = bundle(stagingFolder / "Kivo.app", "new");
  // The arguments are the pid to wait for, the running bundle, the staged one, the target path and
  // "1" to relaunch or "0" not to. Here the target is the running bundle's own path.
  ASSERT_EQ(run(installScript(), {endedPid(), cur, fresh, cur, "1"}), 0);
  EXPECT_EQ(started(), "new\n");
  EXPECT_EQ(test::readFile(cur / "Contents/Resources/version"), "new");
  EXPECT_TRUE(std::filesystem::is_symlink(cur / "Contents/Current"));
  EXPECT_EQ(std::filesystem::status(cur / "Contents/Resources/version").permissions(),
            static_cast<std::filesystem::perms>(0640));
  // The old bundle must not linger under its `.old` name once the new one is in place.
  EXPECT_FALSE(std::filesystem::exists(folder / "Kivo.app.old"));
  EXPECT_TRUE(std::filesystem::exists(fresh));  // the staged copy stays
}

TEST_F(InstallTest, WithoutRelaunchNothingStarts) {
  auto cur = bundle(folder / "Kivo.app", "old");
  auto fresh = bundle(stagingFolder / "Kivo.app", "new");
  ASSERT_EQ(run(installScript(), {endedPid(), cur, fresh, cur, "0"}), 0);
  EXPECT_EQ(test::readFile(cur / "Contents/Resources/version"), "new");
  // An app would start in the background, after the script has returned, so its absence is checked
  // after a short wait.
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(InstallTest, ALegacyBundleGivesWayToTheNewName) {
  auto cur = bundle(folder / "Vesk.app", "old");
  auto fresh = bundle(stagingFolder / "Kivo.app", "new");
  // The target differs from the running bundle here, so success means that the new name appears
  // and the old one goes.
  ASSERT_EQ(run(installScript(), {endedPid(), cur, fresh, folder / "Kivo.app", "1"}), 0);
  EXPECT_EQ(started(), "new\n");
  EXPECT_FALSE(std::filesystem::exists(cur));
  EXPECT_EQ(test::readFile(folder / "Kivo.app/Contents/Resources/version"), "new");
}

TEST_F(InstallTest, AFailedCopyBringsTheOldBundleBackAndRunsIt) {
  failingCopy();
  auto cur = bundle(folder / "Kivo.app", "old");
  auto fresh = bundle(stagingFolder / "Kivo.app", "new");
  // The exit status is 0 even though the copy fails; the recovery shows in the restored bundle and
  // in which app starts.
  ASSERT_EQ(run(installScript(), {endedPid(), cur, fresh, cur, "1"}), 0);
  EXPECT_EQ(started(), "old\n");
  EXPECT_EQ(test::readFile(cur / "Contents/Resources/version"), "old");
  // The partial copy has to be cleared away before the old bundle returns, or its files would mix
  // with the old ones.
  EXPECT_FALSE(std::filesystem::exists(cur / "half"));
  EXPECT_FALSE(std::filesystem::exists(folder / "Kivo.app.old"));
}

TEST_F(InstallTest, AFailedCopyToANewNameKeepsTheLegacyBundle) {
  failingCopy();
  auto cur = bundle(folder / "Vesk.app", "old");
  auto fresh = bundle(stagingFolder / "Kivo.app", "new");
  ASSERT_EQ(run(installScript(), {endedPid(), cur, fresh, folder / "Kivo.app", "1"}), 0);
  EXPECT_EQ(started(), "old\n");
  // The partial copy sits under the new name and must go, or it would look like an installed app
  // beside the old one.
  EXPECT_FALSE(std::filesystem::exists(folder / "Kivo.app"));
  EXPECT_EQ(test::readFile(cur / "Contents/Resources/version"), "old");
}

TEST_F(InstallTest, AFailedMoveLeavesTheOldBundleInPlace) {
  // With `mv` failing, the old bundle can't be set aside; the script must then leave it whole and
  // start it again.
  test::writeFile(tools / "mv", "#!/bin/sh\nexit 1\n", 0755);
  auto cur = bundle(folder / "Kivo.app", "old");
  auto fresh = bundle(stagingFolder / "Kivo.app", "new");
  ASSERT_EQ(run(installScript(), {endedPid(), cur, fresh, cur, "1"}), 0);
  EXPECT_EQ(started(), "old\n");
  EXPECT_EQ(test::readFile(cur / "Contents/Resources/version"), "old");
}

TEST_F(InstallTest, TheRenameScriptNeverOverwrites) {
  auto cur = bundle(folder / "Vesk.app", "old");
  ASSERT_EQ(run(renameScript(), {endedPid(), cur, folder / "Kivo.app"}), 0);
  EXPECT_FALSE(std::filesystem::exists(cur));
  EXPECT_EQ(test::readFile(folder / "Kivo.app/Contents/Resources/version"), "old");

  // The target now exists from the first rename. Both bundles must keep their own content, and the
  // script still ends with 0.
  auto again = bundle(folder / "Vesk.app", "legacy");
  ASSERT_EQ(run(renameScript(), {endedPid(), again, folder / "Kivo.app"}), 0);
  EXPECT_EQ(test::readFile(again / "Contents/Resources/version"), "legacy");
  EXPECT_EQ(test::readFile(folder / "Kivo.app/Contents/Resources/version"), "old");
  // The rename script takes no relaunch flag and starts neither bundle.
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(InstallTest, ADetachedScriptWaitsForTheAppAndOutlivesIt) {
  auto cur = bundle(folder / "Kivo.app", "old");
  auto fresh = bundle(stagingFolder / "Kivo.app", "new");
  ::setenv("KIVO_TEST_MARKER", marker.c_str(), 1);
  // A plain descriptor like this would pass into a started program, so the listing below shows
  // whether runDetached keeps it out.
  int inherited = ::open("/dev/null", O_RDONLY);  // without close-on-exec
  pid_t app = fork();
  // The child stands in for the running app: it sleeps until the signal below ends it.
  if (app == 0) {
    pause();
    _exit(0);
  }
  DetachedShell shell;
  // The probe's two parameters come first, then the install script's five.
  std::string probe = "ls /proc/self/fd > \"$1\"; cut -d' ' -f6 /proc/$$/stat > \"$2\"; shift 2\n";
  // `shift 2` drops the probe's own parameters, so the install script finds its five at $1 to $5.
  // The sixth field of the stat file is the session id; splitting at blanks works because the
  // process name, `sh`, has none.
  ASSERT_TRUE(shell.runDetached(probe + installScript(),
                                {(temp.path() / "fds").string(), (temp.path() / "sid").string(),
                                 std::to_string(app), cur, fresh, cur, "1"}));
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(test::readFile(cur / "Contents/Resources/version"), "old");  // still waiting
  ::kill(app, SIGTERM);
  // Reaps the child, so its pid stops naming a process and the script's wait can end.
  waitpid(app, nullptr, 0);
  EXPECT_EQ(started(), "new\n");
  ::close(inherited);
  ::unsetenv("KIVO_TEST_MARKER");

  auto fds = test::readFile(temp.path() / "fds");
  // Descriptor 3 is the folder that `ls` opens to list it; a leaked `inherited` would add a fifth
  // line.
  EXPECT_EQ(fds, "0\n1\n2\n3\n") << "only the standard descriptors and ls's own";
  auto sid = std::stol(test::readFile(temp.path() / "sid"));
  // A session other than the test's own shows that the script was detached, not merely put in the
  // background.
  EXPECT_NE(sid, static_cast<long>(getsid(0)));
}

}  // namespace
}  // namespace kivo
