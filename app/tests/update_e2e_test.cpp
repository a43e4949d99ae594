// The self-update end to end on loopback: a local HTTPS server with a test CA that only the
// installed bundle's KivoUpdateCAFile trusts, packages made by scripts/release with a test key,
// and a stand-in app (update_driver) that runs the real Updater for its installed bundle. Folders
// have blanks and quotes in their names.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "update/curl_http_client.h"
#include "update/package_check.h"
#include "update_test_support.h"

// posix_spawnp takes the environment explicitly, and POSIX leaves the declaration of this variable
// to the program.
extern char** environ;

namespace kivo {
namespace {

using namespace std::chrono_literals;
using test::ZipBuilder;
using ::testing::HasSubstr;
using ::testing::Not;

// The form is the one the driver's alerts print: "ask:", the message, "|" and the further text.
// The 0.2 is the short version that newBundle writes.
const std::string kRestartQuestion =
    "ask:Kivo 0.2 已经下载好|现在重启就能用上新版本;也可以稍后,退出 Kivo 时自动安装。";

// The server, its CA and the signing key, shared by every test of the suite.
struct Loopback {
  // Declared first and so destroyed last: the server, stopped in the destructor's body, is gone
  // before its folder is.
  test::TempDir root{"kivo update 'e2e'"};
  test::TestKey key;
  std::filesystem::path www, ca, keyFile;
  pid_t server = -1;
  std::string origin;  // https://127.0.0.1:PORT

  Loopback() {
    www = root.path() / "www";
    std::filesystem::create_directories(www);
    auto pki = root.path() / "pki";
    std::filesystem::create_directories(pki);
    ca = pki / "ca.pem";
    keyFile = pki / "signing key.pem";
    key.writePrivatePem(keyFile);
    auto ext = pki / "server.ext";
    // The client connects by number, so the certificate has to name the IP address as a subject
    // alternative name; the common name alone is not enough for the host check.
    test::writeFile(ext,
                    "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                    "extendedKeyUsage=serverAuth\n");
    auto ok = [](const test::ProgramRun& run) { return run.status == 0; };
    // The three steps build on each other: a self-signed CA, then the server's key and signing
    // request, then the server certificate signed by that CA. The || stops at the first step that
    // fails.
    if (!ok(test::runProgram({"openssl",
                              "req",
                              "-x509",
                              "-newkey",
                              "ec",
                              "-pkeyopt",
                              "ec_paramgen_curve:prime256v1",
                              "-nodes",
                              "-keyout",
                              pki / "ca.key",
                              "-out",
                              ca,
                              "-days",
                              "2",
                              "-subj",
                              "/CN=Kivo Update Test CA",
                              "-addext",
                              "basicConstraints=critical,CA:TRUE",
                              "-addext",
                              "keyUsage=critical,keyCertSign"})) ||
        !ok(test::runProgram({"openssl", "req", "-newkey", "ec", "-pkeyopt",
                              "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                              pki / "server.key", "-out", pki / "server.csr", "-subj",
                              "/CN=127.0.0.1"})) ||
        !ok(test::runProgram({"openssl", "x509", "-req", "-in", pki / "server.csr", "-CA", ca,
                              "-CAkey", pki / "ca.key", "-CAcreateserial", "-out",
                              pki / "server.pem", "-days", "2", "-extfile", ext}))) {
      throw std::runtime_error("openssl could not make the test certificates");
    }
    startServer(pki / "server.pem", pki / "server.key");
  }

  ~Loopback() {
    // The check matters beyond tidiness: kill with -1 would signal every process the user may
    // signal, and with 0 the test's own process group.
    if (server > 0) {
      ::kill(server, SIGTERM);
      ::waitpid(server, nullptr, 0);
    }
  }

  void startServer(const std::filesystem::path& cert, const std::filesystem::path& serverKey) {
    int out[2];
    // Close-on-exec keeps both pipe ends out of the server, except the copy made on descriptor 1
    // below, because a duplicated descriptor does not inherit the flag.
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string script = std::string(KIVO_SOURCE_DIR) + "/app/tests/update_https_server.py";
    std::vector<std::string> words{"python3", script, www, cert, serverKey};
    std::vector<char*> argv;
    // The pointers refer into words, which must stay unchanged until the spawn is done.
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int started = posix_spawnp(&server, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The server picks its port and prints it as its first line. The parent's writing end is
    // closed by now, so a server that dies early gives end of file here and not a read that blocks
    // for ever.
    std::string port;
    char c;
    while (started == 0 && ::read(out[0], &c, 1) == 1 && c != '\n') port += c;
    ::close(out[0]);
    // An empty port covers a failed spawn as well as a server that ended without printing one.
    if (port.empty()) throw std::runtime_error("the HTTPS test server did not start");
    origin = "https://127.0.0.1:" + port;
  }
};

// A pointer, so that the certificates and the server are made when the suite starts and not during
// static initialisation, and are gone when it ends.
Loopback* loopback = nullptr;

class UpdateEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { loopback = new Loopback(); }
  static void TearDownTestSuite() {
    delete loopback;
    loopback = nullptr;
  }

  // The test's name serves as its folder under root and as its path on the server, which keeps the
  // tests' files and feeds apart although they share one server.
  UpdateEndToEnd() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    name = info->name();
    base = loopback->root.path() / name;
    apps = base / "Apps \"mine\" 'here'";
    tmp = base / "tmp $dir";
    site = loopback->www / name;
    marker = base / "started";
    for (const auto& dir : {apps, tmp, site, base / "home", base / "tools"}) {
      std::filesystem::create_directories(dir);
    }
    // Comes last because installBundle writes the feed address, and url() needs name to be set.
    installed = installBundle(apps / "Kivo.app");
  }

  // The built bundle's Info.plist with this test's feed, key and CA, build 1, and the driver as
  // its executable.
  std::filesystem::path installBundle(const std::filesystem::path& bundle) {
    std::filesystem::create_directories(bundle / "Contents/MacOS");
    std::filesystem::copy_file(std::string(KIVO_BUNDLE_DIR) + "/Contents/Info.plist",
                               bundle / "Contents/Info.plist");
    // The copied list is edited in place, so the copy has to come first. newBundle later copies
    // this bundle and inherits the feed, key and CA from here.
    test::editPlist(bundle / "Contents/Info.plist",
                    {{"CFBundleVersion", "1"},
                     {"CFBundleShortVersionString", "0.1"},
                     {"KivoUpdatePublicKey", loopback->key.publicKeyB64()},
                     {"KivoUpdateCAFile", loopback->ca.string()}},
                    {{"KivoFeedURLs", {url("latest.json")}}});
    std::filesystem::copy_file(KIVO_UPDATE_DRIVER, bundle / "Contents/MacOS/Kivo");
    // A plain text copy of the build number, which installedVersion reads to tell which bundle is
    // in place.
    test::writeFile(bundle / "Contents/Resources/version", "1");
    return bundle;
  }

  // The next release: build 2 whose executable notes "new" when started.
  std::filesystem::path newBundle(const std::string& build = "2",
                                  const std::string& identifier = "org.kivo.reader") {
    auto bundle = base / "release" / "Kivo.app";
    // A test may build several releases in turn. If the old folder stayed, cp would put the new
    // copy inside it, as Kivo.app/Kivo.app.
    std::filesystem::remove_all(bundle);
    std::filesystem::create_directories(bundle.parent_path());
    test::runProgram({"cp", "-a", installed, bundle});
    test::editPlist(bundle / "Contents/Info.plist", {{"CFBundleVersion", build},
                                                     {"CFBundleShortVersionString", "0.2"},
                                                     {"CFBundleIdentifier", identifier}});
    // Replaces the driver copied from the installed bundle, so a started new build leaves "new" in
    // the marker where the old one leaves "old". The marker's path comes from the environment
    // handed down through the driver and the install script.
    test::writeFile(bundle / "Contents/MacOS/Kivo",
                    "#!/bin/sh\nprintf 'new\\n' >> \"$KIVO_TEST_MARKER\"\n", 0755);
    test::writeFile(bundle / "Contents/Resources/version", build);
    // A relative link inside the bundle, there to show that links survive packing, unpacking and
    // installing.
    std::filesystem::create_directory_symlink("Resources", bundle / "Contents/Current");
    return bundle;
  }

  std::string url(const std::string& file) { return loopback->origin + "/" + name + "/" + file; }

  // scripts/release into this test's folder of the server; the package's address is `address`.
  void release(const std::filesystem::path& bundle, const std::string& address) {
    auto run = test::runProgram({std::string(KIVO_SOURCE_DIR) + "/scripts/release", "--key",
                                 loopback->keyFile, "--url", address, "--notes", "", "--out", site,
                                 bundle});
    // A fatal assertion in a helper ends only the helper; the test goes on, already marked as
    // failed.
    ASSERT_EQ(run.status, 0) << run.output;
  }

  // A hand-made package: the archive as given, signed with the test key, announced as build 2.
  void publish(const std::vector<std::uint8_t>& archive, const std::string& extra = "") {
    std::string zip(archive.begin(), archive.end());
    test::writeFile(site / "Kivo.zip", zip);
    writeFeed("{\"version\":\"0.2\",\"build\":2,\"url\":\"" + url("Kivo.zip") + "\",\"sha256\":\"" +
              sha256Hex(archive) + "\",\"signature\":\"" + loopback->key.signB64(archive) + "\"" +
              extra + "}");
  }

  void writeFeed(const std::string& json) { test::writeFile(site / "latest.json", json); }

  std::string feed() { return test::readFile(site / "latest.json"); }

  // Runs the installed app's executable (the driver) as the user would have it.
  std::string drive(const std::string& answer, const std::string& then,
                    const std::vector<std::string>& environment = {}) {
    // All paths the update works with lie in this test's folder. TMPDIR is where the driver
    // stages, and its name has a blank and a dollar sign to catch missing quotes in the install
    // script.
    std::vector<std::string> env{"TMPDIR=" + tmp.string(), "HOME=" + (base / "home").string(),
                                 "XDG_CONFIG_HOME=" + (base / "home/.config").string(),
                                 "KIVO_TEST_MARKER=" + marker.string()};
    env.insert(env.end(), environment.begin(), environment.end());
    auto run = test::runProgram({installed / "Contents/MacOS/Kivo", "check", answer, then}, env);
    // The driver returns 0 after a failed update too, so this only shows that it ran to its end.
    // The outcome has to be read from the output.
    EXPECT_EQ(run.status, 0);
    return run.output;
  }

  // Waits, for a while, until `done` holds: the install script works after the app has gone.
  bool eventually(const std::function<bool()>& done) {
    // Up to 300 waits of 50 ms, about 15 seconds, and then one last look. It returns as soon as
    // the condition holds.
    for (int i = 0; i < 300; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return done();
  }

  std::string installedVersion() {
    return test::readFile(installed / "Contents/Resources/version");
  }

  // A missing marker means that neither the old nor the new app was started, and a missing
  // Kivo.app.old that no swap was left halfway. Only the version file is compared, so a test may
  // edit the installed Info.plist and still pass this.
  bool installedUntouched() {
    return installedVersion() == "1" && !std::filesystem::exists(apps / "Kivo.app.old") &&
           !std::filesystem::exists(marker);
  }

  std::string name;
  std::filesystem::path base, apps, tmp, site, marker, installed;
};

TEST_F(UpdateEndToEnd, ANewerBuildIsStagedAndInstalledAtQuit) {
  release(newBundle(), url("Kivo-0.2-2.zip"));
  auto out = drive("later", "quit");
  EXPECT_THAT(out, HasSubstr("state:checking\nstate:downloading\nstate:ready:0.2\n"));
  EXPECT_THAT(out, HasSubstr(kRestartQuestion));
  // Both conditions are awaited together, since the new version can be in place while the old
  // bundle is still beside it.
  ASSERT_TRUE(eventually([&] {
    return installedVersion() == "2" && !std::filesystem::exists(apps / "Kivo.app.old");
  }));
  EXPECT_TRUE(std::filesystem::is_symlink(installed / "Contents/Current"));
  EXPECT_EQ(std::filesystem::status(installed / "Contents/MacOS/Kivo").permissions() &
                std::filesystem::perms::owner_exec,
            std::filesystem::perms::owner_exec);
  // Nothing signals that a relaunch did not happen, so the test allows some time in which a wrong
  // one would show.
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(std::filesystem::exists(marker));  // no relaunch at quit
  // The folder is per user and the last part ends in the announced build. The test and the driver
  // run as the same user, so getuid() gives the same number in both.
  auto staging = tmp / ("kivo-update-" + std::to_string(::getuid())) / "vesk-update-2";
  EXPECT_TRUE(std::filesystem::exists(staging / "update.zip"));
  EXPECT_TRUE(std::filesystem::exists(staging / "Kivo.app"));
}

TEST_F(UpdateEndToEnd, InstallUpdateInstallsAndRelaunchesTheNewBuild) {
  release(newBundle(), url("Kivo-0.2-2.zip"));
  // With "later" the question starts nothing, so the restart comes from installAndRelaunch alone.
  // The driver calls installOnQuit after it, and the marker must still hold a single "new".
  auto out = drive("later", "install");
  EXPECT_THAT(out, HasSubstr("state:ready:0.2\n"));
  EXPECT_THAT(out, HasSubstr("terminate\n"));
  ASSERT_TRUE(eventually([&] { return test::readFile(marker) == "new\n"; }));
  EXPECT_EQ(installedVersion(), "2");
}

TEST_F(UpdateEndToEnd, RestartNowInstallsAndRelaunches) {
  release(newBundle(), url("Kivo-0.2-2.zip"));
  // The two lines must follow each other directly: the answer "now" leads to the termination with
  // no other state or alert between them.
  EXPECT_THAT(drive("now", "quit"), HasSubstr(kRestartQuestion + "\nterminate\n"));
  ASSERT_TRUE(eventually([&] { return test::readFile(marker) == "new\n"; }));
  EXPECT_EQ(installedVersion(), "2");
}

TEST_F(UpdateEndToEnd, ACopyThatFailsBringsTheOldBundleBackAndRunsIt) {
  release(newBundle(), url("Kivo-0.2-2.zip"));
  auto tools = base / "tools";
  // This cp finds its last argument, the target, by looping over all of them, leaves a half-filled
  // folder there and fails. It stands for a copy broken off in the middle.
  test::writeFile(tools / "cp",
                  "#!/bin/sh\nfor last; do :; done\nmkdir -p \"$last\" && echo half > "
                  "\"$last/half\"\nexit 1\n",
                  0755);
  // Only the driver and what it starts see this PATH. The release above is already built with the
  // real cp.
  drive("later", "install", {"PATH=" + tools.string() + ":/usr/bin:/bin"});
  // The driver writes "old" when started without arguments, so the marker proves that the restored
  // bundle was started again, not merely put back.
  ASSERT_TRUE(eventually([&] { return test::readFile(marker) == "old\n"; }));
  EXPECT_EQ(installedVersion(), "1");
  EXPECT_FALSE(std::filesystem::exists(installed / "half"));
  EXPECT_FALSE(std::filesystem::exists(apps / "Kivo.app.old"));
}

TEST_F(UpdateEndToEnd, FailuresLeaveTheInstalledAppAlone) {
  const std::string wrong = "更新包内容不对,已丢弃";
  struct Case {
    const char* name;
    std::function<void()> prepare;
    // The message shown for a failed update. The cases share one installed bundle, so each relies
    // on the one before having left it untouched.
    std::string message;
  } cases[] = {
      {"hash mismatch",
       [&] {
         release(newBundle(), url("Kivo-0.2-2.zip"));
         auto json = feed();
         // The search text is 11 characters long, so this is the first digit of the hash. Changing
         // that one digit keeps the hash well formed and makes it wrong.
         auto at = json.find("\"sha256\": \"") + 11;
         json[at] = json[at] == '0' ? '1' : '0';
         writeFeed(json);
       },
       "更新包校验失败(哈希不符)"},
      {"bad signature",
       [&] {
         release(newBundle(), url("Kivo-0.2-2.zip"));
         auto json = feed();
         auto at = json.find("\"signature\": \"") + 14;
         // Four base64 characters are swapped for four others, so the length stays right and only
         // the verification can fail. The second choice is for a signature that already begins
         // with the first.
         json.replace(at, 4, json.compare(at, 4, "AAAA") == 0 ? "BBBB" : "AAAA");
         writeFeed(json);
       },
       "更新包签名无效,已丢弃"},
      {"signature of the wrong length",
       [&] {
         release(newBundle(), url("Kivo-0.2-2.zip"));
         auto json = feed();
         auto at = json.find("\"signature\": \"") + 14;
         // Four base64 characters hold at most three bytes, far too few for a signature.
         json.replace(at, json.find('"', at) - at, "c2ln");
         writeFeed(json);
       },
       "更新包签名无效,已丢弃"},
      {"an http address",
       [&] {
         release(newBundle(), url("Kivo-0.2-2.zip"));
         auto json = feed();
         // Only the scheme changes, and the expected message is the one for a bad address, not for
         // a failed download.
         json.replace(json.find("https://"), 8, "http://");
         writeFeed(json);
       },
       "更新地址无效"},
      {"404", [&] { release(newBundle(), url("missing.zip")); }, "下载更新失败"},
      {"a truncated download",
       [&] { release(newBundle(), loopback->origin + "/truncated/" + name + "/Kivo-0.2-2.zip"); },
       "下载更新失败"},
      {"2 GiB announced", [&] { release(newBundle(), loopback->origin + "/huge"); },
       "下载更新失败"},
      {"a wrong bundle identifier",
       [&] { release(newBundle("2", "org.other.reader"), url("Kivo-0.2-2.zip")); }, wrong},
      {"a bundle older than announced",
       [&] {
         release(newBundle("2"), url("Kivo-0.2-2.zip"));
         auto json = feed();
         // The package itself is untouched, so hash and signature hold. It is the bundle's own
         // build, 2, that does not match the announced 3.
         json.replace(json.find("\"build\": 2"), 10, "\"build\": 3");
         writeFeed(json);
       },
       wrong},
      {"the bundle inside a folder",
       [&] { publish(ZipBuilder().tree(newBundle(), "release/Kivo.app").build()); }, wrong},
      {"an entry that climbs out",
       [&] {
         // Seen from the staging folder, two levels up is tmp, which is why the loop below looks
         // for tmp/escaped.
         publish(ZipBuilder().tree(newBundle(), "Kivo.app").file("../../escaped", "x").build());
       },
       "解压更新包失败"},
      {"a link that points outside",
       [&] {
         // The link sits in Kivo.app/Contents, so the first two steps up reach the folder being
         // unpacked into and the third leaves it.
         publish(ZipBuilder()
                     .tree(newBundle(), "Kivo.app")
                     .link("Kivo.app/Contents/up", "../../..")
                     .build());
       },
       "解压更新包失败"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    // Both "now" and "install" would restart the app if an update were ready, so the absence of
    // "terminate" shows that neither had anything to install.
    auto out = drive("now", "install");
    EXPECT_THAT(out, HasSubstr("state:failed:" + c.message + "\n"));
    EXPECT_THAT(out, HasSubstr("alert:更新失败|" + c.message + "\n"));
    EXPECT_THAT(out, Not(HasSubstr("terminate")));
    // An install script started by mistake would work after the driver has ended, so it gets a
    // moment to show itself.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(installedUntouched());
    EXPECT_FALSE(std::filesystem::exists(tmp / "escaped"));
  }
}

TEST_F(UpdateEndToEnd, ALinkNamedLikeABundleBesideTheRealOneIsSkipped) {
  auto bundle = newBundle();
  // One link comes before the real bundle and one after it, in the archive and by name, so taking
  // simply the first or the last .app would pick a link.
  publish(ZipBuilder()
              .link("Alias.app", "Kivo.app")
              .tree(bundle, "Kivo.app")
              .link("Z.app", "Kivo.app")
              .build());
  EXPECT_THAT(drive("later", "install"), HasSubstr("state:ready:0.2\n"));
  ASSERT_TRUE(eventually([&] { return test::readFile(marker) == "new\n"; }));
}

TEST_F(UpdateEndToEnd, OutcomesOfTheFeed) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    // Part of the driver's output, not all of it; some cases check only the final state.
    std::string out;
  } cases[] = {
      {"a lower build",
       [&] {
         // Build 0 is below the installed 1, so the check ends before any download and the made-up
         // address, hash and signature do not matter.
         writeFeed("{\"version\":\"0.0\",\"build\":0,\"url\":\"" + url("x.zip") +
                   "\",\"sha256\":\"00\",\"signature\":\"c2ln\"}");
       },
       "state:checking\nstate:\nalert:已经是最新版本|Kivo 0.1(1)\n"},
      {"not JSON", [&] { writeFeed("<html>"); },
       "state:checking\nstate:failed:检查更新失败\nalert:检查更新失败|暂时连不上更新服务器,"
       "稍后再试。\n"},
      {"no feed at all", [&] { std::filesystem::remove(site / "latest.json"); },
       "state:failed:检查更新失败\n"},
      {"a feed without end",
       [&] {
         // This edit stays in the installed bundle, so the next case has to set the feed address
         // back.
         test::editPlist(installed / "Contents/Info.plist", {},
                         {{"KivoFeedURLs", {loopback->origin + "/endless"}}});
       },
       "state:failed:检查更新失败\n"},
      {"trusted only through the bundle's CA file",
       [&] {
         // The package and its feed are good, so only the missing CA can make the check fail. This
         // case must stay last, because the CA entry is not restored.
         publish(ZipBuilder().tree(newBundle(), "Kivo.app").build());
         test::editPlist(installed / "Contents/Info.plist", {{"KivoUpdateCAFile", ""}},
                         {{"KivoFeedURLs", {url("latest.json")}}});
       },
       "state:failed:检查更新失败\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    EXPECT_THAT(drive("now", "install"), HasSubstr(c.out));
    EXPECT_TRUE(installedUntouched());
  }
}

// The transport's bounds directly on the client, with short limits so nothing waits long.
TEST_F(UpdateEndToEnd, TheClientEndsStallsAndBodiesBeyondTheirLimit) {
  CurlHttpClient http;
  // Turns the client's callback into a plain return value: the future blocks until the answer is
  // set.
  auto get = [&](const std::string& path, std::uint64_t maxBytes, bool toFile) {
    HttpGet request;
    request.url = loopback->origin + path;
    request.maxBytes = maxBytes;
    request.timeout = 20s;
    // Much shorter than the whole timeout, so /stall is ended after about 2 seconds without data
    // and not after 20.
    request.stall = 2s;
    request.caFile = loopback->ca.string();
    std::promise<HttpAnswer> answer;
    if (toFile) {
      http.download(request, base / "download", [&](HttpAnswer a) { answer.set_value(a); });
    } else {
      http.fetch(request, [&](HttpAnswer a) { answer.set_value(a); });
    }
    return answer.get_future().get();
  };
  test::writeFile(site / "small", "hello");
  auto small = get("/" + name + "/small", 100, false);
  EXPECT_TRUE(small.transferred);
  EXPECT_EQ(small.status, 200);
  EXPECT_EQ(small.body, "hello");
  // The body has 5 bytes, one more than allowed, and counts as a failed transfer, not as a
  // shortened body.
  EXPECT_FALSE(get("/" + name + "/small", 4, false).transferred);
  EXPECT_FALSE(get("/endless", 1 << 20, false).transferred);
  EXPECT_FALSE(get("/endless", 4 << 20, true).transferred);
  // A body without end is cut off while it arrives, and no byte beyond the 4 MiB limit may reach
  // the file.
  EXPECT_LE(std::filesystem::file_size(base / "download"), std::uintmax_t{4} << 20);
  EXPECT_FALSE(get("/huge", std::uint64_t{512} << 20, true).transferred);
  // The file still held data from the download before, so a size of 0 also shows that it was
  // emptied.
  EXPECT_EQ(std::filesystem::file_size(base / "download"), 0u);  // refused on the announcement
  EXPECT_FALSE(get("/stall", 1 << 20, false).transferred);
  auto missing = get("/" + name + "/missing", 1 << 16, false);
  // A 404 is a complete answer: transferred speaks of the transport alone, and the caller has to
  // look at status as well.
  EXPECT_TRUE(missing.transferred);
  EXPECT_EQ(missing.status, 404);

  HttpGet plain;
  plain.url = "http" + loopback->origin.substr(5) + "/x";
  plain.maxBytes = 100;
  std::promise<HttpAnswer> answer;
  http.fetch(plain, [&](HttpAnswer a) { answer.set_value(a); });
  EXPECT_FALSE(answer.get_future().get().transferred);  // plain http is never fetched
}

}  // namespace
}  // namespace kivo
