// The fixed parts of starting an engine: its files, its command line, and the URL it writes.
// Pure, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

inline constexpr int kEnginePort = 8642;
inline constexpr std::string_view kEngineExecutable = "tavlen-engine";

// `temporaryDirectory` ends in "/": "/tmp/x/" and 4711 give "/tmp/x/tavlen-4711.url".
std::string urlFilePath(std::string_view temporaryDirectory, int processId);

std::string logDirectory(std::string_view home);
std::string logPath(std::string_view home);

// The path first, then the flags: PATH --no-browser --urlfile FILE -p PORT --parent PID.
std::vector<std::string> engineArguments(const std::string& path, const std::string& urlFile,
                                         int port, int processId);

// The engine's base URL from the URL file's text, white space and line ends trimmed. Only the
// address an engine writes counts, "http://127.0.0.1:PORT/": the file lies in a shared
// temporary folder, and what it names is loaded into a view that can reach the app.
std::optional<std::string> engineURLFromFile(std::string_view text);

}  // namespace kivo
