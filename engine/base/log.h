// The engine's log: one line per event on standard error, prefixed with the local
// date and time ("2006/01/02 15:04:05 "). Safe to call from any thread.
#pragma once

#include <string_view>

namespace tavlen {

void logLine(std::string_view message);

// Logs the message and ends the process with status 1.
[[noreturn]] void logFatal(std::string_view message);

}  // namespace tavlen
