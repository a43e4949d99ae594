/*
 * Runs soffice once on a document and returns what it prints, after judging that output. runOffice
 * finds the program, moves the folders it writes to under the private home, builds the sandbox and
 * passes all of it to runProgram with the shared deadline. The result is then checked step by
 * step: signal, exit status, error text, and finally the output itself.
 */
#include "converter/office_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/ascii.h"
#include "converter/office_sandbox.h"
#include "converter/termination.h"
#include "platform/process_run.h"

extern char** environ;

namespace tavlen {

namespace {

// Extension, filter name and filter options, as --convert-to takes them. EmbedImages puts pictures
// into the HTML itself, since standard output is all that is collected.
constexpr const char* kHTMLFilter = "html:HTML (StarWriter):EmbedImages";
constexpr const char* kTextFilter = "txt:Text (encoded):UTF8,LF,,,false";
constexpr const char* kDefaultPath = "/usr/local/bin:/usr/bin:/bin";
// LibreOffice's error output is kept only this far; an "Error:" line comes first.
constexpr size_t kErrorKeepBytes = 64 * 1024;

// Takes the first match in PATH order. Empty and relative entries are skipped, so the result is an
// absolute path: "/usr/bin::bin" tries only /usr/bin/soffice.
result<std::string> findOffice() {
  const char* path = std::getenv("PATH");
  std::string dirs = (path && *path) ? path : kDefaultPath;
  size_t start = 0;
  // With "<=" a trailing colon just yields one empty, skipped entry; after the last entry start is
  // dirs.size() + 1, which ends the loop.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && dir[0] == '/') {
      std::string candidate = dir + "/soffice";
      struct stat st {};
      // The file type is tested too because a folder named soffice would pass the X_OK test. stat
      // follows links, so a symbolic link to the program counts.
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    start = end + 1;
  }
  return status::failure(errorCode::notFound,
                         "LibreOffice (soffice) is not installed or not on PATH");
}

// Our environment with every folder LibreOffice writes to moved into `home`.
std::vector<std::string> officeEnvironment(const std::string& home) {
  // The "=" belongs to each prefix, so "HOME=" drops HOME but keeps a variable such as HOMEPAGE.
  static const char* moved[] = {
      "HOME=",          "TMPDIR=",         "XDG_CACHE_HOME=", "XDG_CONFIG_HOME=",
      "XDG_DATA_HOME=", "XDG_STATE_HOME=", "XDG_RUNTIME_DIR="};
  std::vector<std::string> env;
  // Inherited entries are removed, not just followed by new ones: with two entries of one name, a
  // lookup commonly finds the first.
  for (char** e = environ; *e; ++e) {
    bool skip = false;
    for (const char* m : moved) skip = skip || std::strncmp(*e, m, std::strlen(m)) == 0;
    if (!skip) env.emplace_back(*e);
  }
  std::error_code ec;
  for (const char* sub : {"cache", "config", "data", "state", "runtime", "tmp"})
    std::filesystem::create_directories(home + "/" + sub, ec);
  env.push_back("HOME=" + home);
  env.push_back("TMPDIR=" + home + "/tmp");
  env.push_back("XDG_CACHE_HOME=" + home + "/cache");
  env.push_back("XDG_CONFIG_HOME=" + home + "/config");
  env.push_back("XDG_DATA_HOME=" + home + "/data");
  env.push_back("XDG_STATE_HOME=" + home + "/state");
  env.push_back("XDG_RUNTIME_DIR=" + home + "/runtime");
  return env;
}

bool containsNoCase(std::string_view hay, std::string_view needle) {
  auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end(),
                        [](char a, char b) { return asciiLower(a) == asciiLower(b); });
  return it != hay.end();
}

// The first line of LibreOffice's error output that reports an error, without the prefix.
std::string errorLine(const std::string& err) {
  // The text may stand anywhere in a line; the 6 below is the length of "Error:".
  size_t at = err.find("Error:");
  if (at == std::string::npos) return {};
  size_t end = err.find('\n', at);
  std::string line =
      err.substr(at + 6, end == std::string::npos ? std::string::npos : end - at - 6);
  while (!line.empty() && (line.front() == ' ')) line.erase(0, 1);
  // An empty return means "no error" to runOffice, so a bare "Error:" line still has to give some
  // text.
  return line.empty() ? "error" : line;
}

}  // namespace

// The static is set once, so all work shares one budget: if conversion starts 5 s after the first
// call, 12 of the 17 seconds are left.
std::chrono::steady_clock::time_point conversionDeadline() {
  static const auto deadline = std::chrono::steady_clock::now() + kConversionBudget;
  return deadline;
}

result<std::string> runOffice(const std::string& home, const std::string& profileURL,
                              const std::string& input, officeOutput format) {
  auto office = findOffice();
  if (!office.ok()) return office.error();
  // The list copies office.value(), which is needed again for the sandbox after argv has been
  // moved away.
  std::vector<std::string> argv = {office.value(),
                                   "-env:UserInstallation=" + profileURL,
                                   "--headless",
                                   "--norestore",
                                   "--nolockcheck",
                                   "--cat",
                                   "--convert-to",
                                   format == officeOutput::html ? kHTMLFilter : kTextFilter,
                                   input};
  // Must outlive runProgram, as req holds only a pointer to it. It also comes before the sandbox:
  // that skips a path that does not exist, so home has to be there when its rule is added.
  const std::vector<std::string> env = officeEnvironment(home);
  auto sandbox = officeSandbox::make(home, office.value());
  if (!sandbox.ok()) return sandbox.error();
  runRequest req;
  req.argv = std::move(argv);
  req.env = &env;
  req.until = conversionDeadline();
  req.outputLimit = kMaxOfficeOutputBytes;
  req.errorKeep = kErrorKeepBytes;
  req.stopFd = terminationFd();
  // The descriptor belongs to `sandbox`, which closes it on destruction, so that object must live
  // until the run is over.
  req.confinement = sandbox->ruleset();
  auto run = runProgram(req);
  if (!run.ok()) return status::failure(run.code(), "LibreOffice: " + run.message());
  runOutput& res = run.value();
  if (res.signal != 0)
    return status::failure(errorCode::io,
                           "LibreOffice was killed by signal " + std::to_string(res.signal));
  if (res.exitStatus != 0)
    return status::failure(errorCode::io,
                           "LibreOffice exited with status " + std::to_string(res.exitStatus));
  // Reached only with exit status 0, which alone does not prove success.
  if (std::string why = errorLine(res.err); !why.empty())
    return status::failure(errorCode::io, "LibreOffice: " + why);
  if (res.out.empty()) return status::failure(errorCode::io, "LibreOffice produced no output");
  // Plain text has no such mark to look for, so there non-empty output is enough.
  if (format == officeOutput::html && !containsNoCase(res.out, "<body"))
    return status::failure(errorCode::io, "LibreOffice produced no HTML body");
  // `res` refers into `run`, so without the move the output, up to 512 MiB, would be copied.
  return std::move(res.out);
}

}  // namespace tavlen
