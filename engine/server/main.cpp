// tavlen-engine: serves one directory tree to the reader page over HTTP on 127.0.0.1.
// Start-up fills the `server` record in a fixed order, then serves until a termination
// signal (exit 0), the parent's end (exit 0) or a serving error (exit 1).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/confined_open.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/process_exit.h"
#include "base/random_token.h"
#include "base/server_state.h"
#include "platform/browser_opener.h"
#include "platform/executable_dir.h"
#include "server/background_tasks.h"
#include "server/http_server.h"
#include "server/options.h"
#include "server/page_build.h"
#include "server/startup.h"
#include "store/conversion.h"

namespace tavlen {

namespace {

constexpr size_t kTokenBytes = 24;

status writeURLFile(const std::string& file, const std::string& url) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return status::fromErrno("open " + file, errno);
  ssize_t n = ::write(fd, url.data(), url.size());
  int e = errno;
  ::close(fd);
  if (n != static_cast<ssize_t>(url.size()))
    return status::fromErrno("write " + file, n < 0 ? e : EIO);
  return status::success();
}

}  // namespace

int runEngine(int argc, char** argv) {
  blockTerminationSignals();
  // Before any other thread exists, so that the allocator settings hold for all of them.
  startMemoryRelease();

  std::vector<std::string> args(argv + 1, argv + argc);
  result<commandLine> cmd = parseCommandLine(args);
  if (!cmd.ok()) {
    std::fprintf(stderr, "%s\n%s", cmd.message().c_str(), usageText().c_str());
    return 2;
  }
  if (cmd->help) {
    std::fputs(usageText().c_str(), stderr);
    return 0;
  }
  const options& opts = cmd->opts;

  const char* homeEnv = std::getenv("HOME");
  const std::string home = homeEnv ? homeEnv : "";
  server s;
  auto where = resolveServePath(opts.path, home);
  if (!where.ok()) logFatal(where.message());
  s.root = where->root;
  s.initial = where->initial;
  // Kept open for the life of the process: every open of a file of the tree goes beneath it.
  auto rootDir = openRootDir(s.root);
  if (!rootDir.ok()) logFatal("路径不存在: " + s.root);
  s.rootFd = rootDir.value().release();
  s.supportDir = supportDirFor(home);
  if (s.supportDir.empty()) logLine("HOME 为空或不是绝对路径: 偏好设置和字体无处保存");

  assetDirs assets = findAssets(exeDir());
  s.vendorDir = assets.vendorDir;
  s.webDir = assets.webDir;
  s.token = randToken(kTokenBytes);

  auto listener = bindLoopback(opts.port);
  if (!listener.ok())
    logFatal("端口 " + std::to_string(opts.port) + " 起连续 60 个都被占用,换一个试试 (-p)");
  s.port = listener->port;
  s.allowed = {"127.0.0.1:" + std::to_string(s.port), "localhost:" + std::to_string(s.port)};
  if (status built = buildPage(s); !built.ok()) logFatal("找不到页面模板: " + built.message());
  const std::string url = "http://127.0.0.1:" + std::to_string(s.port) + "/";

  std::printf("Kivo · %s\n阅读目录: %s\n已启动:   %s   (Ctrl+C 退出)\n", baseName(s.root).c_str(),
              s.root.c_str(), url.c_str());
  std::fflush(stdout);
  if (!opts.urlFile.empty()) {
    if (status w = writeURLFile(opts.urlFile, url); !w.ok())
      logLine("写 urlfile 失败: " + w.message());
  }

  if (!opts.noBrowser) openBrowserLater(url);
  if (opts.parent > 0) startParentWatch(opts.parent);
  startShutdownTask();

  status served = serveConnections(s, listener->fd);
  if (!served.ok()) logFatal(served.message());
  // Conversions still running end with the process; what they use in the temporary folder goes
  // now.
  removeConverterLinks();
  std::fflush(stdout);
  endProcess(0);
}

}  // namespace tavlen

int main(int argc, char** argv) { return tavlen::runEngine(argc, argv); }
