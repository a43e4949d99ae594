// Engine start-up and idle memory, measured on the real engine of the bundle:
//   StartToURLFile  exec of tavlen-engine until its URL file is written and closed (inotify),
//                   the time the app waits before it can load the page;
//   ResidentMemory  VmRSS of an idle engine after start, after a round of requests, and after
//                   16 concurrent connections have come and gone.
// Run: build/bench/startup_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only
// (KIVO_BUNDLE=/path/Kivo.app/Contents selects another bundle).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <limits.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program; start() copies the variables from it.
extern char** environ;

namespace tavlen {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// KIVO_BUNDLE must name the Contents folder, since "/MacOS" is added to it directly. Otherwise two
// parent_path steps turn BUILD/bench/startup_bench into BUILD.
std::string engineBinary() {
  if (const char* b = std::getenv("KIVO_BUNDLE")) return std::string(b) + "/MacOS/tavlen-engine";
  // The bench programs live in BUILD/bench, the bundle in BUILD/Kivo.app.
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() /
          "Kivo.app/Contents/MacOS/tavlen-engine")
      .string();
}

// A temporary folder holding the tree to serve, an empty home and later the URL file. The
// destructor removes it all and ignores errors, as it must not throw.
struct scratch {
  fs::path dir;
  scratch() {
    std::string t = (fs::temp_directory_path() / "kivo-bench-XXXXXX").string();
    // mkdtemp writes the final name over the X's in t, so it needs a writable string.
    dir = ::mkdtemp(t.data());
    fs::create_directories(dir / "root/notes");
    fs::create_directories(dir / "home");
    std::ofstream(dir / "root/README.md") << "# Kivo\n\n你好\n";
    std::ofstream(dir / "root/notes/a.md") << "# a\n";
    std::ofstream(dir / "root/notes/b.txt") << "b\n";
  }
  ~scratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// A started engine; port stays 0 when no URL could be read.
struct running {
  pid_t pid = -1;
  int port = 0;
};

// Starts the engine and returns once its URL file has been written and closed.
running start(const scratch& s, int& inotifyFd) {
  // The file of an earlier start has to go before the spawn, or its old port could be read as the
  // new one.
  const std::string url = (s.dir / "url").string();
  fs::remove(url);
  std::vector<std::string> args = {
      engineBinary(), (s.dir / "root").string(), "--no-browser", "--urlfile", url, "-p", "0"};
  // argv and envp point into the strings of args and envs, so both vectors must be complete before
  // the pointers are taken and must live until the spawn.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envs;
  // The caller's HOME is left out and the scratch home put in its place, which keeps the user's
  // own home out of the measurement.
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).substr(0, 5) != "HOME=") envs.emplace_back(*e);
  envs.push_back("HOME=" + (s.dir / "home").string());
  std::vector<char*> envp;
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  running r;
  if (posix_spawn(&r.pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) return r;
  posix_spawn_file_actions_destroy(&fa);
  // Aligned because the bytes are read in place as inotify_event records.
  char buf[4096] __attribute__((aligned(8)));
  for (bool written = false; !written;) {
    pollfd p{inotifyFd, POLLIN, 0};
    // The limit of 5 s holds for each wait, not for the whole start. After a timeout the file is
    // still tried, and a missing one leaves port 0.
    if (::poll(&p, 1, 5000) <= 0) break;
    ssize_t n = ::read(inotifyFd, buf, sizeof buf);
    for (ssize_t off = 0; off < n;) {
      auto* ev = reinterpret_cast<inotify_event*>(buf + off);
      if (ev->len && std::string_view(ev->name) == "url") written = true;
      // Records vary in length: a fixed header, then len bytes of padded name.
      off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
    }
  }
  std::ifstream in(url);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // The port is read from the 18th character on, and atoi stops at the first character that is not
  // a digit. A shorter text leaves port 0.
  if (text.size() > 17) r.port = std::atoi(text.c_str() + 17);
  return r;
}

// Stops the engine with SIGTERM; false when it did not exit with status 0 within 2 s.
bool stop(running& r) {
  ::kill(r.pid, SIGTERM);
  // 400 looks, 5 ms apart, make up the 2 s.
  for (int i = 0; i < 400; ++i) {
    int st = 0;
    // With WNOHANG, waitpid gives 0 while the engine still runs, and the pid once it has been
    // reaped.
    if (::waitpid(r.pid, &st, WNOHANG) == r.pid) return WIFEXITED(st) && WEXITSTATUS(st) == 0;
    std::this_thread::sleep_for(5ms);
  }
  ::kill(r.pid, SIGKILL);
  ::waitpid(r.pid, nullptr, 0);
  return false;
}

// Resident memory as the kernel reports it: a line "VmRSS:    5120 kB" gives 5120, as atol skips
// the blanks. -1 when the process or the line is gone.
long residentKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// Sends one GET on a connection of its own and discards the reply. It returns after the server
// closes, which "Connection: close" asks for; a failed connect is passed over silently.
void request(int port, const std::string& target) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                      "\r\nConnection: close\r\n\r\n";
    ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    char buf[65536];
    while (::recv(fd, buf, sizeof buf, 0) > 0) {
    }
  }
  ::close(fd);
}

void StartToURLFile(benchmark::State& state) {
  scratch s;
  // The watch must exist before the first start, or the closing of the URL file could go unseen.
  // It covers the folder, as the file itself does not exist yet.
  int in = ::inotify_init1(IN_CLOEXEC);
  ::inotify_add_watch(in, s.dir.c_str(), IN_CLOSE_WRITE);
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    running r = start(s, in);
    auto t1 = std::chrono::steady_clock::now();
    if (r.port == 0) {
      state.SkipWithError("the engine wrote no URL");
      break;
    }
    // Manual time counts only start(); stopping the engine stays out of the result.
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    if (!stop(r)) {
      state.SkipWithError("the engine did not stop on SIGTERM");
      break;
    }
  }
  ::close(in);
}
BENCHMARK(StartToURLFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// The results are the counters, not the time, which includes the sleeps. All three readings come
// from one engine, so each later one carries what the earlier steps left behind.
void ResidentMemory(benchmark::State& state) {
  scratch s;
  int in = ::inotify_init1(IN_CLOEXEC);
  ::inotify_add_watch(in, s.dir.c_str(), IN_CLOSE_WRITE);
  for (auto _ : state) {
    running r = start(s, in);
    // Gives the engine time to settle, so that the reading shows it idle.
    std::this_thread::sleep_for(200ms);
    state.counters["start_KiB"] = static_cast<double>(residentKiB(r.pid));
    // 25 requests one after another: five rounds of five targets.
    for (int i = 0; i < 5; ++i)
      for (const char* t : {"/", "/api/list", "/api/file?path=README.md", "/favicon.ico", "/x"})
        request(r.port, t);
    std::this_thread::sleep_for(200ms);
    state.counters["requests_KiB"] = static_cast<double>(residentKiB(r.pid));
    std::vector<std::thread> clients;
    // 16 threads with 20 requests each make 320 connections, at most 16 of them open at once.
    for (int c = 0; c < 16; ++c)
      clients.emplace_back([&] {
        for (int i = 0; i < 20; ++i) request(r.port, "/api/list");
      });
    // The threads use r by reference and must end before the last reading and the stop.
    for (auto& c : clients) c.join();
    std::this_thread::sleep_for(200ms);
    state.counters["concurrent_KiB"] = static_cast<double>(residentKiB(r.pid));
    stop(r);
  }
  ::close(in);
}
BENCHMARK(ResidentMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

}  // namespace tavlen

BENCHMARK_MAIN();
