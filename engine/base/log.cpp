/*
 * Builds each log line completely in a local string, time prefix first, then hands it to standard
 * error; the fatal variant logs before it ends the process.
 */
#include "base/log.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "base/process_exit.h"

namespace tavlen {

void logLine(std::string_view message) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char prefix[32];
  size_t n = std::strftime(prefix, sizeof prefix, "%Y/%m/%d %H:%M:%S ", &local);
  std::string line(prefix, n);
  line.append(message);
  // A message that brings its own line feed gets no second one.
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  // One write per line so that lines of concurrent threads never interleave.
  size_t off = 0;
  while (off < line.size()) {
    ssize_t w = ::write(STDERR_FILENO, line.data() + off, line.size() - off);
    // Stopping here keeps a failing descriptor from looping forever.
    if (w <= 0) break;
    off += static_cast<size_t>(w);
  }
}

void logFatal(std::string_view message) {
  logLine(message);
  endProcess(1);
}

}  // namespace tavlen
