/*
 * Builds the names and arguments an engine is started with and checks the URL it writes back,
 * without touching a file or process itself. The supervisor passes the URL file's name to the
 * engine and gives the file's text to engineURLFromFile on each poll until a URL is accepted.
 */
#include "core/engine_launch.h"

namespace kivo {

std::string urlFilePath(std::string_view temporaryDirectory, int processId) {
  return std::string(temporaryDirectory) + "tavlen-" + std::to_string(processId) + ".url";
}

std::string logDirectory(std::string_view home) { return std::string(home) + "/Library/Logs"; }

std::string logPath(std::string_view home) { return logDirectory(home) + "/tavlen-engine.log"; }

std::vector<std::string> engineArguments(const std::string& path, const std::string& urlFile,
                                         int port, int processId) {
  return {path, "--no-browser",       "--urlfile", urlFile,
          "-p", std::to_string(port), "--parent",  std::to_string(processId)};
}

std::optional<std::string> engineURLFromFile(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\v\f";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(kSpace) - first + 1);

  constexpr std::string_view kPrefix = "http://127.0.0.1:";
  // A text still lacking its final slash is refused, so a half-written file is simply read again
  // on the next poll.
  if (!text.starts_with(kPrefix) || !text.ends_with('/')) return std::nullopt;
  // The prefix ends in a colon and the text in a slash, so the length cannot go below zero. For
  // port 8642: 22 - 17 - 1 = 4 characters.
  const std::string_view port = text.substr(kPrefix.size(), text.size() - kPrefix.size() - 1);
  // Five digits keep the value at 99999 or less, well within a long; refusing a leading zero also
  // rules out port 0.
  if (port.empty() || port.size() > 5 || port.front() == '0') return std::nullopt;
  long value = 0;
  for (const char c : port) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  // Five digits can still be too large: 70000 gets this far and is refused.
  if (value > 65535) return std::nullopt;
  return std::string(text);
}

}  // namespace kivo
