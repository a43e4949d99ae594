// Start-up: path resolution, the asset search, the fatal messages and exit statuses, the
// banner and the URL file, the parent watch and the termination signals.
#include "server/startup.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "base/paths.h"
#include "harness.h"
#include "server/options.h"

extern char** environ;

namespace tavlen {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::regex kLogPrefix(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )");

TEST(Startup, ResolvesTheServedPath) {
  harness::tempDir t;
  const std::string home = t.mkdir("home");
  t.mkdir("home/docs");
  t.write("home/docs/a.md", "a");
  t.write("tree/note.txt", "n");
  t.write("tree/Paper.rtfd/TXT.rtf", "{\\rtf1}");
  t.write("tree/photo.jpg", "x");
  t.mkdir("tree/folder.md");
  t.symlink(t.at("tree"), "treelink");
  struct {
    const char* name;
    std::string arg, root, initial, error;
  } cases[] = {
      {"a directory", t.at("tree"), t.at("tree"), "", ""},
      {"a document", t.at("tree/note.txt"), t.at("tree"), "note.txt", ""},
      {"an RTFD bundle is a document", t.at("tree/Paper.rtfd"), t.at("tree"), "Paper.rtfd", ""},
      {"a directory named like a document", t.at("tree/folder.md"), t.at("tree/folder.md"), "", ""},
      {"through a link", t.at("treelink/note.txt"), t.at("tree"), "note.txt", ""},
      {"uncleaned", t.at("tree") + "//./x/../note.txt", t.at("tree"), "note.txt", ""},
      {"~ alone", "~", home, "", ""},
      {"~/docs", "~/docs", home + "/docs", "", ""},
      {"~docs", "~docs", home + "/docs", "", ""},
      {"~/docs/a.md", "~/docs/a.md", home + "/docs", "a.md", ""},
      {"missing", t.at("tree/none.md"), "", "", "路径不存在: " + t.at("tree/none.md")},
      {"missing below ~", "~/gone", "", "", "路径不存在: " + home + "/gone"},
      {"no kind", t.at("tree/photo.jpg"), "", "", "不支持的文件类型: " + t.at("tree/photo.jpg")},
  };
  for (const auto& c : cases) {
    auto r = resolveServePath(c.arg, home);
    if (!c.error.empty()) {
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(r.message(), c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.message();
    EXPECT_EQ(r->root, c.root) << c.name;
    EXPECT_EQ(r->initial, c.initial) << c.name;
  }
  EXPECT_EQ(supportDirFor("/home/u"), "/home/u/Library/Application Support/tavlen");
}

// An empty or relative HOME is no home: "~" is then part of a name, and there is no per-user
// folder, rather than the file-system root or the working directory standing in for one.
TEST(Startup, NoUsableHomeLeavesTildeAloneAndNoSupportFolder) {
  const std::string cwd = std::filesystem::current_path().string();
  for (const std::string home : {"", "relative/home"}) {
    SCOPED_TRACE("HOME=" + home);
    for (const char* arg : {"~tmp", "~", "~/tmp"}) {
      auto r = resolveServePath(arg, home);
      ASSERT_FALSE(r.ok()) << arg << " served " << r->root;
      EXPECT_EQ(r.message(), "路径不存在: " + joinPath(cwd, arg)) << arg;
    }
    EXPECT_EQ(supportDirFor(home), "");
  }
}

TEST(Startup, RelativeAndEmptyPathsUseTheWorkingDirectory) {
  harness::tempDir t;
  t.write("sub/x.md", "x");
  const auto saved = fs::current_path();
  fs::current_path(t.path());
  auto dot = resolveServePath("", "/nonexistent-home");
  auto relative = resolveServePath("./sub/x.md", "/nonexistent-home");
  fs::current_path(saved);
  ASSERT_TRUE(dot.ok());
  EXPECT_EQ(dot->root, t.path());
  ASSERT_TRUE(relative.ok());
  EXPECT_EQ(relative->root, t.path() + "/sub");
  EXPECT_EQ(relative->initial, "x.md");
}

TEST(Startup, FindsAssetsBesideOrAboveTheExecutable) {
  harness::tempDir t;
  // One layout per case: the candidate that holds both files wins, in search order.
  struct {
    const char* name;
    std::vector<std::string> files;  // below t/case
    std::string vendor, web;         // expected, below t/case
  } cases[] = {
      {"beside",
       {"MacOS/vendor/marked.min.js", "MacOS/web/index.html"},
       "MacOS/vendor",
       "MacOS/web"},
      {"source layout",
       {"MacOS/vendor/marked.min.js", "MacOS/engine/web/index.html"},
       "MacOS/vendor",
       "MacOS/engine/web"},
      {"parent", {"vendor/marked.min.js", "web/index.html"}, "vendor", "web"},
      {"bundle resources",
       {"Resources/vendor/marked.min.js", "Resources/web/index.html"},
       "Resources/vendor",
       "Resources/web"},
      {"first complete candidate",
       {"MacOS/web/index.html", "Resources/vendor/marked.min.js", "Resources/web/index.html"},
       "Resources/vendor",
       "Resources/web"},
      {"none", {"MacOS/vendor/marked.min.js"}, "MacOS/vendor", "MacOS/web"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string dir = "case" + std::to_string(n++);
    t.mkdir(dir + "/MacOS");
    for (const auto& f : c.files) t.write(dir + "/" + f, "x");
    assetDirs a = findAssets(t.at(dir + "/MacOS"));
    EXPECT_EQ(a.vendorDir, t.at(dir + "/" + c.vendor)) << c.name;
    EXPECT_EQ(a.webDir, t.at(dir + "/" + c.web)) << c.name;
  }
}

// Listens on `count` consecutive loopback ports from some start; returns the start and
// keeps the sockets open in `fds`.
int holdPorts(int count, std::vector<int>& fds, int fixedStart = 0) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    int start = fixedStart ? fixedStart : 20000 + std::rand() % 30000;
    bool all = true;
    for (int p = start; p < start + count && all; ++p) {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(static_cast<uint16_t>(p));
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
          ::listen(fd, 1) == 0) {
        fds.push_back(fd);
      } else {
        ::close(fd);
        all = false;
      }
    }
    if (all) return start;
    for (int fd : fds) ::close(fd);
    fds.clear();
    if (fixedStart) return 0;
  }
  return 0;
}

TEST(Startup, FatalErrorsAndExitStatuses) {
  harness::tempDir t;
  t.write("photo.jpg", "x");
  t.write("a.md", "a");
  const std::string exe = harness::engineBinary();
  struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err;  // what standard error holds after the log prefix
  } cases[] = {
      {"missing path", {t.at("none")}, 1, "路径不存在: " + t.at("none") + "\n"},
      {"unsupported kind", {t.at("photo.jpg")}, 1, "不支持的文件类型: " + t.at("photo.jpg") + "\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {exe};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.insert(argv.end(), {"--no-browser", "-p", "0"});
    auto r = harness::runProgram(argv, t.mkdir("home"));
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_TRUE(std::regex_search(r.err, kLogPrefix)) << c.name << ": " << r.err;
    EXPECT_EQ(std::regex_replace(r.err, kLogPrefix, ""), c.err) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
  }

  // Command-line errors: the error line and the usage, status 2; asking for help: status 0.
  struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } usage[] = {
      {{"-bogus"}, 2, "flag provided but not defined: -bogus\n" + usageText()},
      {{t.path(), "--p", "9000"}, 2, "flag needs an argument: -p\n" + usageText()},
      {{"-p", "x"}, 2, "invalid value \"x\" for flag -p: parse error\n" + usageText()},
      {{"-h"}, 0, usageText()},
      {{t.path(), "--help", "-p", "1"}, 0, usageText()},
  };
  for (const auto& c : usage) {
    std::vector<std::string> argv = {exe};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto r = harness::runProgram(argv, t.at("home"));
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
    EXPECT_EQ(r.out, "") << c.args[0];
  }
}

TEST(Startup, MissingTemplate) {
  harness::tempDir t;
  t.write("a.md", "a");
  const std::string lone = t.at("bin/tavlen-engine");
  fs::create_directories(t.at("bin"));
  fs::copy_file(harness::engineBinary(), lone);
  fs::permissions(lone, fs::perms::owner_all);
  auto r = harness::runProgram({lone, t.path(), "--no-browser", "-p", "0"}, t.mkdir("home"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(std::regex_replace(r.err, kLogPrefix, ""),
            "找不到页面模板: open " + t.at("bin/web/index.html") + ": No such file or directory\n");
}

TEST(Startup, AllPortsTaken) {
  harness::tempDir t;
  std::vector<int> fds;
  const int start = holdPorts(60, fds);
  ASSERT_NE(start, 0);
  auto r = harness::runProgram(
      {harness::engineBinary(), t.path(), "--no-browser", "-p", std::to_string(start)},
      t.mkdir("home"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(std::regex_replace(r.err, kLogPrefix, ""),
            "端口 " + std::to_string(start) + " 起连续 60 个都被占用,换一个试试 (-p)\n");
  for (int fd : fds) ::close(fd);
  fds.clear();

  // Near the top only the ports up to 65535 exist: holding those is enough.
  if (holdPorts(65535 - 65500 + 1, fds, 65500) == 65500) {
    r = harness::runProgram({harness::engineBinary(), t.path(), "--no-browser", "-p", "65500"},
                            t.at("home"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(std::regex_replace(r.err, kLogPrefix, ""),
              "端口 65500 起连续 60 个都被占用,换一个试试 (-p)\n");
    for (int fd : fds) ::close(fd);
  }
  for (const char* port : {"70000", "-100", "9223372036854775807"}) {
    r = harness::runProgram({harness::engineBinary(), t.path(), "--no-browser", "-p", port},
                            t.at("home"));
    EXPECT_EQ(r.status, 1) << port;
    EXPECT_EQ(std::regex_replace(r.err, kLogPrefix, ""),
              std::string("端口 ") + port + " 起连续 60 个都被占用,换一个试试 (-p)\n")
        << port;
  }
}

TEST(Startup, BannerAndURLFile) {
  harness::tempDir root;
  root.write("a.md", "a");
  harness::tempDir scratch;
  const std::string urlFile = scratch.write("url", "a much longer text that must be truncated");
  ::chmod(urlFile.c_str(), 0600);
  harness::startOptions o;
  o.args = {root.path(), "--no-browser", "--urlfile=" + urlFile, "-p", "0"};
  harness::engine e(o);
  std::string url;
  for (int i = 0; i < 2000 && url.find("http://127.0.0.1:") != 0; ++i) {
    std::this_thread::sleep_for(2ms);
    url = scratch.read("url");
  }
  std::smatch m;
  ASSERT_TRUE(std::regex_match(url, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/)"))) << url;
  const int port = std::stoi(m[1].str());
  EXPECT_NE(port, 0) << "a start port of 0 reports the port the system chose";
  EXPECT_EQ(e.stdoutText(), "Kivo · " + fs::path(root.path()).filename().string() + "\n阅读目录: " +
                                root.path() + "\n已启动:   " + url + "   (Ctrl+C 退出)\n");
  auto reply = harness::httpRequest(port, "GET", "/favicon.ico", "",
                                    {{"Host", "localhost:" + std::to_string(port)}});
  EXPECT_EQ(reply.status, 204);

  // A fresh URL file is private to the user.
  harness::engine fresh(root.path());
  struct stat st {};
  ASSERT_EQ(::stat((fresh.home() + "/../url").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(e.stderrText(), "");
}

TEST(Startup, UnwritableURLFileIsLoggedAndServingGoesOn) {
  harness::tempDir root;
  harness::startOptions o;
  const std::string bad = root.at("no/such/folder/url");
  o.args = {root.path(), "--no-browser", "--urlfile", bad, "-p", "0"};
  harness::engine e(o);
  std::smatch m;
  std::string out;
  for (int i = 0; i < 2000; ++i) {
    out = e.stdoutText();
    if (std::regex_search(out, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/ )"))) break;
    std::this_thread::sleep_for(2ms);
  }
  ASSERT_FALSE(m.empty()) << out;
  const int port = std::stoi(m[1].str());
  EXPECT_EQ(harness::httpRequest(port, "GET", "/favicon.ico", "", {}).status, 204);
  EXPECT_EQ(std::regex_replace(e.stderrText(), kLogPrefix, ""),
            "写 urlfile 失败: open " + bad + ": No such file or directory\n");
}

TEST(Startup, ServesTheFolderOfADocument) {
  harness::tempDir root;
  root.write("Paper.rtfd/TXT.rtf", "{\\rtf1 x}");
  root.write("notes/a.md", "a");
  for (const std::string& arg : {root.at("Paper.rtfd"), root.at("notes/a.md")}) {
    harness::engine e(arg);
    const std::string dir = fs::path(arg).parent_path().string();
    EXPECT_NE(e.stdoutText().find("\n阅读目录: " + dir + "\n"), std::string::npos)
        << e.stdoutText();
  }
}

pid_t spawnSleeper() {
  pid_t pid = 0;
  const char* argv[] = {"sleep", "60", nullptr};
  if (posix_spawnp(&pid, "sleep", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return -1;
  return pid;
}

TEST(Startup, ExitsWhenTheParentIsGone) {
  harness::tempDir root;
  pid_t parent = spawnSleeper();
  ASSERT_GT(parent, 0);
  harness::engine e(root.path(), {"--parent", std::to_string(parent)});
  // While the parent lives the engine stays.
  EXPECT_EQ(e.waitExit(2500ms), -1);
  ::kill(parent, SIGKILL);
  ::waitpid(parent, nullptr, 0);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(e.waitExit(4s), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2500ms);
}

TEST(Startup, TerminationSignalsExitAtOnceWithStatusZero) {
  harness::tempDir root;
  // A signal that comes the moment the URL file is closed, before serving has begun.
  harness::tempDir watched;
  int in = ::inotify_init1(IN_CLOEXEC);
  ::inotify_add_watch(in, watched.path().c_str(), IN_CLOSE_WRITE);
  for (int i = 0; i < 20; ++i) {
    harness::startOptions o;
    o.args = {root.path(), "--no-browser", "--urlfile", watched.at("url"), "-p", "0"};
    harness::engine e(o);
    pollfd p{in, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    char buf[4096] __attribute__((aligned(8)));
    ASSERT_GT(::read(in, buf, sizeof buf), 0);
    EXPECT_EQ(e.stop(SIGTERM, 2s), 0) << "run " << i;
  }
  ::close(in);
  for (int sig : {SIGTERM, SIGINT}) {
    harness::engine e(root.path());
    // A connection that sends requests without reading keeps the engine writing answers.
    std::thread flood([&] {
      std::string many;
      for (int i = 0; i < 20000; ++i)
        many += "GET /nowhere HTTP/1.1\r\nHost: " + e.host() + "\r\n\r\n";
      harness::rawExchange(e.port(), many, 1ms);
    });
    std::this_thread::sleep_for(300ms);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(e.stop(sig, 3s), 0) << sig;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 500ms) << sig;
    flood.join();
  }
}

}  // namespace

}  // namespace tavlen
