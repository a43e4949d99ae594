// Black-box test harness: a temporary tree, the real engine binary from the bundle started
// with its own HOME, and a plain HTTP client over real sockets with full control of the
// Host header and of raw bytes. Every engine test builds on it; it writes only below its
// own temporary folders.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tavlen {

namespace harness {

// A temporary folder, removed with everything in it when the object goes.
class tempDir {
 public:
  tempDir();
  ~tempDir();
  tempDir(const tempDir&) = delete;
  tempDir& operator=(const tempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string at(const std::string& rel) const { return path_ + "/" + rel; }
  // Writes a file (parent folders made as needed) and returns its full path.
  std::string write(const std::string& rel, const std::string& content) const;
  std::string mkdir(const std::string& rel) const;
  void symlink(const std::string& target, const std::string& rel) const;
  std::string read(const std::string& rel) const;

 private:
  std::string path_;
};

std::string bundleDir();     // build/Kivo.app/Contents
std::string engineBinary();  // .../MacOS/tavlen-engine
std::string sourceDir();

struct httpReply {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // First value of a header (case-insensitive); "" when absent.
  std::string header(const std::string& name) const;
  bool hasHeader(const std::string& name) const;
};

struct startOptions {
  std::vector<std::string> args;  // after the program name; default: root --no-browser --urlfile F
  std::string home;               // HOME for the engine (default: a private temporary folder)
  bool emptyHome = false;         // HOME set to the empty text instead
  bool waitForURL = true;
};

class engine {
 public:
  // Starts the engine on `root` with --no-browser and a URL file, waits for the URL file.
  explicit engine(const std::string& root, std::vector<std::string> extraArgs = {});
  explicit engine(startOptions opts);
  ~engine();
  engine(const engine&) = delete;
  engine& operator=(const engine&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::string& home() const { return home_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  // The access token, read from the page (empty when the page is not served yet).
  std::string token();

  httpReply get(const std::string& target,
                std::vector<std::pair<std::string, std::string>> headers = {});
  httpReply post(const std::string& target, const std::string& body, bool withToken = true,
                 std::vector<std::pair<std::string, std::string>> headers = {});
  httpReply request(const std::string& method, const std::string& target, const std::string& body,
                    std::vector<std::pair<std::string, std::string>> headers);

  // Signals the engine and waits for it; returns the exit status (-1 on a time-out).
  int stop(int signal = 15, std::chrono::milliseconds wait = std::chrono::seconds(5));
  // Waits for the engine to end by itself; the exit status or -1 on a time-out.
  int waitExit(std::chrono::milliseconds wait);
  std::string stderrText() const;  // what the engine wrote to standard error so far
  std::string stdoutText() const;

 private:
  void launch(startOptions opts);

  tempDir scratch_;  // URL file, logs, default HOME
  std::string home_;
  pid_t pid_ = -1;
  int port_ = 0;
  int exitStatus_ = -1;
  std::string token_;
};

// Waits until `done()` holds or `patience` has passed, looking every 10 ms; its last answer.
template <class Condition>
bool eventually(Condition done, std::chrono::milliseconds patience = std::chrono::seconds(10)) {
  for (auto until = std::chrono::steady_clock::now() + patience;
       std::chrono::steady_clock::now() < until;) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// The JSON answer to a GET of `target`, which must come with `status` and the JSON content
// type.
nlohmann::json getJSON(engine& e, const std::string& target, int status = 200);

// Sets a file's access and modification times to `sec` seconds and `nsec` nanoseconds.
void setMtime(const std::string& path, time_t sec, long nsec = 0);

// A ZIP archive of the given members, in order, a "mimetype" member stored uncompressed.
void writeZip(const std::string& path,
              const std::vector<std::pair<std::string, std::string>>& members);

// A WordprocessingML document whose body is `body` (its paragraphs, in XML), and a .docx that
// holds just that document.
std::string wordDocument(const std::string& body);
void writeDocx(const std::string& path, const std::string& body);

// %XX for every byte outside the unreserved set, for query values.
std::string queryEscape(const std::string& s);

// A connected socket to 127.0.0.1:port, or -1.
int connectLoopback(int port);

// Sends raw bytes to 127.0.0.1:port and reads until the peer closes or `wait` passes.
std::string rawExchange(int port, const std::string& bytes,
                        std::chrono::milliseconds wait = std::chrono::seconds(5));

// One HTTP/1.1 request on a fresh connection; headers as given (a Host header is added
// unless one is given), Content-Length set when there is a body.
httpReply httpRequest(int port, const std::string& method, const std::string& target,
                      const std::string& body,
                      const std::vector<std::pair<std::string, std::string>>& headers);

// Parses every response in `raw` (for pipelining tests); HEAD responses need `headOnly`.
std::vector<httpReply> parseReplies(const std::string& raw, bool headOnly = false);

// Engines (and other programs) started while this lives get `value` as the soft limit of
// `resource` (RLIMIT_NOFILE, RLIMIT_FSIZE, ...); the test process has it too meanwhile.
class softLimit {
 public:
  softLimit(int resource, rlim_t value);
  ~softLimit();
  softLimit(const softLimit&) = delete;
  softLimit& operator=(const softLimit&) = delete;

 private:
  int resource_;
  rlimit saved_{};
};

// Threads of a process, from /proc; -1 when it is gone.
int threadCount(pid_t pid);

// The engine's thread count with every background task started (some start only after the
// URL file is written) and no connection open: after one answered request, the count once it
// has held still for 200 ms.
int idleThreadCount(engine& e);

// True once the process is back to `threads` threads (every connection thread ended) within
// `wait`.
bool settlesTo(pid_t pid, int threads, std::chrono::milliseconds wait);

// The command lines of the running processes that name `text`, once none is left or `wait`
// has passed: empty when every such process ended in time.
std::vector<std::string> processesNaming(const std::string& text, std::chrono::milliseconds wait);

// Open descriptors of a process, from /proc; -1 when it is gone.
int openDescriptors(pid_t pid);

// Runs a program to completion; exit status and captured standard output and error.
struct runResult {
  int status = -1;
  std::string out;
  std::string err;
};
runResult runProgram(const std::vector<std::string>& argv, const std::string& home = "",
                     std::chrono::milliseconds wait = std::chrono::seconds(20));

}  // namespace harness

}  // namespace tavlen
