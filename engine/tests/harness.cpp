/*
 * Runs a real engine process for a test, talks to it over loopback sockets and offers the file and
 * process helpers the tests need around that. An engine object spawns the binary with its output
 * going to files in a scratch directory, learns the port from the URL file the child writes, and
 * stops the child in its destructor. Its requests pass through httpRequest to rawExchange, which
 * sends bytes and reads until the connection closes, and parseReplies cuts the result into
 * replies. Once the child has been reaped, pid_ is -1 and exitStatus_ holds the result, so stop
 * and waitExit no longer touch the process id.
 */
#include "harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <thread>

// POSIX leaves this declaration to the program. The children's environments are built from it.
extern char** environ;

namespace tavlen {

namespace harness {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A file that is missing or cannot be read gives an empty string and no error. The wait for the
// URL file and the scan of /proc depend on that.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Used for header names, which HTTP compares without regard to case. The sizes are compared first,
// so the bounded comparison cannot accept a mere prefix.
bool iequal(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Starts a program with an empty standard input and its two outputs in files, which are emptied
// first. Throws when it cannot be started. The caller owns the returned process id and has to reap
// it.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& outFile, const std::string& errFile) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The arrays point into the strings of argv and env, which outlive the call, and must end in a
  // null pointer. The casts are there because the C interface takes pointers to non-const.
  std::vector<char*> av, ev;
  for (auto& a : argv) av.push_back(const_cast<char*>(a.c_str()));
  av.push_back(nullptr);
  for (auto& e : env) ev.push_back(const_cast<char*>(e.c_str()));
  ev.push_back(nullptr);
  pid_t pid = -1;
  // The result is an error number of its own and not errno. A name without a slash is looked up in
  // PATH.
  int rc = posix_spawnp(&pid, av[0], &fa, nullptr, av.data(), ev.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

// The inherited HOME is left out before the new one is added, so that the child does not find two
// entries.
std::vector<std::string> environmentWithHome(const std::string& home) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "HOME=", 5) != 0) env.emplace_back(*e);
  env.push_back("HOME=" + home);
  return env;
}

// Waits for a child; its exit status, 128+signal when killed, -1 on a time-out.
int waitChild(pid_t pid, std::chrono::milliseconds wait) {
  // Polls without blocking, since waitpid has no time limit of its own. The clock is checked after
  // waitpid, so even a wait of zero looks once.
  auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    int st = 0;
    pid_t r = waitpid(pid, &st, WNOHANG);
    // A child ended by SIGTERM, signal 15, gives 143. Success here also reaps the child, so its id
    // must not be waited for or signalled again.
    if (r == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    // An error such as an unknown child gives -1 as well, so -1 alone does not prove that the
    // process still runs.
    if (r < 0) return -1;
    if (std::chrono::steady_clock::now() > until) return -1;
    std::this_thread::sleep_for(5ms);
  }
}

}  // namespace

tempDir::tempDir() {
  std::string tmpl = (fs::temp_directory_path() / "kivo-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the six X characters, which is why it needs the string's
  // own buffer.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  // Resolves symbolic links in the system's temporary path, so that path_ equals the paths a
  // program reports after resolving them.
  path_ = fs::canonical(tmpl).string();
}

tempDir::~tempDir() {
  // Errors are collected here and ignored, because an exception that leaves a destructor ends the
  // program.
  std::error_code ec;
  // Restore permissions a test may have taken away, so that everything can be removed.
  for (auto it = fs::recursive_directory_iterator(
           path_, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Removing an entry needs rights on the directory that holds it, so files are left as they
    // are. Links are skipped because the change would follow them to a target that may lie
    // outside.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  // The iterator yields what is below the root but not the root itself.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

// Creates missing parent directories and replaces an existing file. The stream closes on return,
// so the content is in the file when the caller gets the path.
std::string tempDir::write(const std::string& rel, const std::string& content) const {
  fs::path p = fs::path(path_) / rel;
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return p.string();
}

std::string tempDir::mkdir(const std::string& rel) const {
  fs::path p = fs::path(path_) / rel;
  fs::create_directories(p);
  return p.string();
}

// The target is stored as given and need not exist, so relative and dangling links can be made
// too.
void tempDir::symlink(const std::string& target, const std::string& rel) const {
  fs::path p = fs::path(path_) / rel;
  fs::create_directories(p.parent_path());
  fs::create_symlink(target, p);
}

std::string tempDir::read(const std::string& rel) const { return slurp(at(rel)); }

std::string bundleDir() {
  // The environment variable takes precedence over the directory compiled in.
  if (const char* b = std::getenv("KIVO_BUNDLE")) return b;
  return KIVO_BUNDLE_DIR;
}
std::string engineBinary() { return bundleDir() + "/MacOS/tavlen-engine"; }
std::string sourceDir() { return KIVO_SOURCE_DIR; }

// Returns the first match. An absent header and an empty one both give the empty string; hasHeader
// tells them apart.
std::string httpReply::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (iequal(k, name)) return v;
  return "";
}

bool httpReply::hasHeader(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (iequal(k, name)) return true;
  return false;
}

engine::engine(const std::string& root, std::vector<std::string> extraArgs) {
  static bool seeded = (std::srand(static_cast<unsigned>(::getpid() ^ ::time(nullptr))), true);
  (void)seeded;
  startOptions o;
  o.args = {root};
  o.args.insert(o.args.end(), extraArgs.begin(), extraArgs.end());
  launch(std::move(o));
}

engine::engine(startOptions opts) {
  static bool seeded =
      (std::srand(static_cast<unsigned>(::getpid() ^ ::time(nullptr) ^ 0x5a5a)), true);
  (void)seeded;
  launch(std::move(opts));
}

// Completes the arguments, starts the child and, unless told otherwise, waits until it is ready to
// be asked. It runs inside the constructors, so an exception from here means the object never
// exists and its destructor does not run.
void engine::launch(startOptions opts) {
  // There are three cases: HOME set to nothing, the directory the test names, or a fresh one in
  // the scratch directory, so that by default the user's own home is not used.
  home_ = opts.emptyHome ? "" : opts.home.empty() ? scratch_.mkdir("home") : opts.home;
  const std::string urlFile = scratch_.at("url");
  std::vector<std::string> argv = {engineBinary()};
  argv.insert(argv.end(), opts.args.begin(), opts.args.end());
  bool hasURLFile = false, hasParent = false;
  for (auto& a : opts.args) {
    // Looks for the word anywhere in the argument, so the form with one dash, two dashes or an
    // equals sign is recognized alike.
    hasURLFile |= a.find("urlfile") != std::string::npos;
    hasParent |= a.find("parent") != std::string::npos;
  }
  if (!hasURLFile && !hasParent) {
    // An engine outlives a test that dies before its destructor ran; it then ends itself.
    argv.push_back("--parent");
    argv.push_back(std::to_string(::getpid()));
  }
  // A test that names its own URL file keeps control of these arguments. launch then returns right
  // after the start and leaves port_ unset.
  if (!hasURLFile) {
    argv.push_back("--no-browser");
    argv.push_back("--urlfile");
    argv.push_back(urlFile);
    // The port the system chooses, so that engines of parallel tests never meet.
    argv.push_back("-p");
    argv.push_back("0");
  }
  pid_ = spawn(argv, environmentWithHome(home_), scratch_.at("stdout"), scratch_.at("stderr"));
  if (!opts.waitForURL || hasURLFile) return;
  auto until = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < until) {
    std::string url = slurp(urlFile);
    const std::string prefix = "http://127.0.0.1:";
    if (url.size() > prefix.size() && url.back() == '/') {
      port_ = std::stoi(url.substr(prefix.size()));
      return;
    }
    int st = 0;
    // Notices a child that has ended, so that the test fails at once with its error output and
    // does not wait out the ten seconds.
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
      exitStatus_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      pid_ = -1;
      throw std::runtime_error("engine exited at start: " + stderrText());
    }
    std::this_thread::sleep_for(2ms);
  }
  throw std::runtime_error("engine wrote no URL file");
}

engine::~engine() {
  // Through the engine's own exit path, where a sanitized build checks for leaks; killed only
  // when it does not end in time.
  if (pid_ > 0 && stop(SIGTERM, 10s) < 0) {
    ::kill(pid_, SIGKILL);
    // Reaps the killed child, which would otherwise stay as a zombie while the test program runs.
    waitChild(pid_, 5s);
  }
  // Read after the process has ended, because a sanitizer may write its report during exit. A
  // finding is recorded as a failure of the current test, since a destructor must not throw.
  const std::string err = stderrText();
  for (const char* report : {"SUMMARY: AddressSanitizer", "SUMMARY: UndefinedBehaviorSanitizer",
                             "SUMMARY: ThreadSanitizer"})
    if (err.find(report) != std::string::npos) ADD_FAILURE() << "the engine's sanitizer:\n" << err;
}

// Takes the token from the page the engine serves, the text between the marker and the next quote,
// and keeps it for later calls. If the page has no marker the result is empty, and the next call
// asks again.
std::string engine::token() {
  if (token_.empty()) {
    httpReply page = get("/");
    const std::string marker = "__TAVLEN_TOKEN__ = \"";
    size_t at = page.body.find(marker);
    if (at != std::string::npos) {
      size_t start = at + marker.size();
      token_ = page.body.substr(start, page.body.find('"', start) - start);
    }
  }
  return token_;
}

httpReply engine::get(const std::string& target,
                      std::vector<std::pair<std::string, std::string>> headers) {
  return request("GET", target, "", std::move(headers));
}

httpReply engine::post(const std::string& target, const std::string& body, bool withToken,
                       std::vector<std::pair<std::string, std::string>> headers) {
  // The first use fetches the page, so one GET may reach the engine before this POST.
  if (withToken) headers.emplace_back("X-Tavlen-Token", token());
  return request("POST", target, body, std::move(headers));
}

httpReply engine::request(const std::string& method, const std::string& target,
                          const std::string& body,
                          std::vector<std::pair<std::string, std::string>> headers) {
  // A Host given by the caller is kept whatever its value, which lets tests send foreign or empty
  // hosts.
  bool hasHost = false;
  for (auto& [k, v] : headers) hasHost |= iequal(k, "Host");
  if (!hasHost) headers.insert(headers.begin(), {"Host", host()});
  return httpRequest(port_, method, target, body, headers);
}

// Sends the signal and waits. When the process has already been reaped it returns the stored
// status without signalling, since the system may have given the id to another process.
int engine::stop(int signal, std::chrono::milliseconds wait) {
  if (pid_ <= 0) return exitStatus_;
  ::kill(pid_, signal);
  return waitExit(wait);
}

int engine::waitExit(std::chrono::milliseconds wait) {
  if (pid_ <= 0) return exitStatus_;
  int st = waitChild(pid_, wait);
  // On a time-out pid_ is kept, so that the caller can wait again or the destructor can still end
  // the process.
  if (st >= 0) {
    exitStatus_ = st;
    pid_ = -1;
  }
  return st;
}

// The child writes straight to this file, so while it runs this gives the output so far.
std::string engine::stderrText() const { return slurp(scratch_.at("stderr")); }
std::string engine::stdoutText() const { return slurp(scratch_.at("stdout")); }

// Escapes byte by byte, so "中" becomes %E4%B8%AD and a slash becomes %2F. The letters, digits and
// four signs left alone are the unreserved characters of URLs.
std::string queryEscape(const std::string& s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // The type must be unsigned: a negative char would be invalid for isalnum and would index
  // outside the table.
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Returns a connected descriptor that the caller has to close, or -1 when nothing accepts the
// connection.
int connectLoopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends everything first and then reads until the peer closes, an error occurs or the wait runs
// out. The result is whatever arrived, with no sign of which of these ended it.
std::string rawExchange(int port, const std::string& bytes, std::chrono::milliseconds wait) {
  int fd = connectLoopback(port);
  if (fd < 0) throw std::runtime_error("cannot connect to port " + std::to_string(port));
  size_t off = 0;
  while (off < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error; the signal would otherwise
    // kill the test program. A failed send ends just the sending, so that an early answer such as
    // a 413 can still be read.
    ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n <= 0) break;
    off += static_cast<size_t>(n);
  }
  std::string out;
  auto until = std::chrono::steady_clock::now() + wait;
  char buf[65536];
  for (;;) {
    // Computed anew in each round, so the wait limits the whole answer and not each read.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

// Splits the bytes of one connection into its replies in order. A header without its closing blank
// line is dropped.
std::vector<httpReply> parseReplies(const std::string& raw, bool headOnly) {
  std::vector<httpReply> out;
  size_t pos = 0;
  while (pos < raw.size()) {
    size_t end = raw.find("\r\n\r\n", pos);
    if (end == std::string::npos) break;
    httpReply r;
    std::istringstream head(raw.substr(pos, end - pos));
    std::string line;
    std::getline(head, line);
    // In "HTTP/1.1 404 Not Found" the status begins at offset 9, and twelve characters are the
    // shortest line that holds it.
    if (line.size() >= 12) r.status = std::atoi(line.c_str() + 9);
    while (std::getline(head, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string v = line.substr(colon + 1);
      while (!v.empty() && v.front() == ' ') v.erase(0, 1);
      r.headers.emplace_back(line.substr(0, colon), v);
    }
    pos = end + 4;
    // An interim reply has no body and is not counted; the final one follows directly.
    if (r.status == 100) continue;
    size_t len = 0;
    // A reply without this header gets an empty body. With headOnly the length is ignored, because
    // an answer to HEAD states a length but sends no such bytes.
    if (!headOnly && r.hasHeader("Content-Length")) len = std::stoull(r.header("Content-Length"));
    r.body = raw.substr(pos, len);
    // When the connection ended in the middle of a body, this stops at the end of the data; the
    // reply is kept with the part that came.
    pos += std::min(len, raw.size() - pos);
    out.push_back(std::move(r));
  }
  return out;
}

httpReply httpRequest(int port, const std::string& method, const std::string& target,
                      const std::string& body,
                      const std::vector<std::pair<std::string, std::string>>& headers) {
  std::string req = method + " " + target + " HTTP/1.1\r\n";
  bool hasHost = false;
  for (auto& [k, v] : headers) {
    hasHost |= iequal(k, "Host");
    req += k + ": " + v + "\r\n";
  }
  if (!hasHost) req += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  // A POST states its length even when that is 0.
  if (!body.empty() || method == "POST")
    req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  // Asks the engine to close after the answer; rawExchange would otherwise read on until its wait
  // has passed.
  req += "Connection: close\r\n\r\n";
  req += body;
  auto replies = parseReplies(rawExchange(port, req, 30s), method == "HEAD");
  // No answer at all gives a default reply and no exception, so the test's own check of the status
  // reports it.
  if (replies.empty()) return {};
  return replies.front();
}

// Lowers the soft limit and leaves the hard one, so that it can be raised again without
// privileges. It applies to the whole test program, and children started meanwhile inherit it.
softLimit::softLimit(int resource, rlim_t value) : resource_(resource) {
  ::getrlimit(resource_, &saved_);
  rlimit lower = saved_;
  lower.rlim_cur = value;
  ::setrlimit(resource_, &lower);
}

softLimit::~softLimit() { ::setrlimit(resource_, &saved_); }

int threadCount(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return -1;
}

int idleThreadCount(engine& e) {
  // One request first, so that threads started on demand to serve it are part of the count.
  e.get("/favicon.ico");
  int last = -1;
  int same = 0;
  for (auto until = std::chrono::steady_clock::now() + 5s;
       same < 10 && std::chrono::steady_clock::now() < until;) {
    const int n = threadCount(e.pid());
    // The count must repeat ten times, 20 ms apart, before it is taken as settled. If it keeps
    // changing for five seconds the last reading is returned.
    same = n == last ? same + 1 : 0;
    last = n;
    std::this_thread::sleep_for(20ms);
  }
  return last;
}

bool settlesTo(pid_t pid, int threads, std::chrono::milliseconds wait) {
  for (auto until = std::chrono::steady_clock::now() + wait;
       std::chrono::steady_clock::now() < until;) {
    if (threadCount(pid) == threads) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// Waits for matching processes to go away. An empty result means none was left; otherwise it lists
// those still there when the time ran out. It looks at least once.
std::vector<std::string> processesNaming(const std::string& text, std::chrono::milliseconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
      // A process that ends while it is read gives an error, which slurp takes as the end.
      const std::string cmd = slurp((it->path() / "cmdline").string());
      // The kernel separates arguments with null bytes, so the text must lie within a single
      // argument to match.
      if (cmd.find(text) != std::string::npos) found.push_back(it->path().string() + ": " + cmd);
    }
    if (found.empty() || std::chrono::steady_clock::now() >= until) return found;
    std::this_thread::sleep_for(20ms);
  }
}

int openDescriptors(pid_t pid) {
  std::error_code ec;
  int n = 0;
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end;
       it.increment(ec))
    ++n;
  // Tells a process that cannot be inspected, -1, from one with no open descriptors, 0.
  return ec && n == 0 ? -1 : n;
}

runResult runProgram(const std::vector<std::string>& argv, const std::string& home,
                     std::chrono::milliseconds wait) {
  tempDir scratch;
  std::vector<std::string> env;
  // An empty home means the environment is passed on unchanged, not that HOME is set to nothing.
  if (home.empty()) {
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
  } else {
    env = environmentWithHome(home);
  }
  pid_t pid = spawn(argv, env, scratch.at("out"), scratch.at("err"));
  runResult r;
  r.status = waitChild(pid, wait);
  // On a time-out the status stays -1 while the child is killed and reaped. The output is read
  // afterwards, so what it wrote until then is still returned.
  if (r.status < 0) {
    ::kill(pid, SIGKILL);
    waitChild(pid, 5s);
  }
  r.out = slurp(scratch.at("out"));
  r.err = slurp(scratch.at("err"));
  return r;
}

// A wrong status or type is recorded and the function goes on, but a body that is not JSON makes
// parse throw.
nlohmann::json getJSON(engine& e, const std::string& target, int status) {
  const httpReply r = e.get(target);
  EXPECT_EQ(r.status, status) << target << ": " << r.body.substr(0, 200);
  EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8") << target;
  return nlohmann::json::parse(r.body);
}

void setMtime(const std::string& path, time_t sec, long nsec) {
  // The first entry is the access time and the second the modification time; both get the same
  // value. The assertion below leaves this helper but not the test that called it.
  const struct timespec times[2] = {{sec, nsec}, {sec, nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

void writeZip(const std::string& path,
              const std::vector<std::pair<std::string, std::string>>& members) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr) << path;
  for (const auto& [name, data] : members) {
    // libzip neither copies nor frees this buffer and reads it in zip_close, so the strings in
    // members must stay alive until then.
    zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
    zip_int64_t idx = zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(idx, 0) << name;
    // Document formats such as EPUB and OpenDocument want this entry uncompressed so that it can
    // be read directly from the file's start. Members are added in the given order, so the caller
    // has to put it first.
    if (name == "mimetype")
      zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
  }
  ASSERT_EQ(zip_close(z), 0) << path;
}

// The body is inserted as it stands, so it must be well-formed XML that uses the w prefix, with
// special characters already escaped.
std::string wordDocument(const std::string& body) {
  return "<?xml version=\"1.0\"?><w:document "
         "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
         body + "</w:body></w:document>";
}

// Writes an archive with the main document part and nothing else, without the content types or
// relationships that a word processor adds.
void writeDocx(const std::string& path, const std::string& body) {
  writeZip(path, {{"word/document.xml", wordDocument(body)}});
}

}  // namespace harness

}  // namespace tavlen
