/*
 * Writes an optional trace of the app's state to a file chosen by the environment.
 * fromEnvironment() gives null when tracing is off, so the pointer must be tested before note() is
 * called. The object owns the open file from construction to destruction.
 */
#include "platform/wx/state_log.h"

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace kivo {

std::unique_ptr<StateLog> StateLog::fromEnvironment() {
  const char* path = std::getenv("KIVO_STATE_LOG");
  if (!path || !*path) return nullptr;
  // Append mode keeps earlier runs; "e" closes the descriptor on exec, so child programs do not
  // inherit it.
  std::FILE* file = std::fopen(path, "ae");
  if (!file) return nullptr;
  std::string probe;
  if (const char* selector = std::getenv("KIVO_STATE_PROBE"); selector && *selector) {
    // A JSON string doubles as a JavaScript literal, so quotes in the selector cannot end it.
    // Invalid UTF-8 is replaced instead of throwing.
    std::string literal =
        nlohmann::json(selector).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    probe = "return await new Promise((done) => { const tick = () => document.querySelector(" +
            literal +
            ") ? requestAnimationFrame(() => done(Date.now())) : requestAnimationFrame(tick); "
            "tick(); });";
  }
  return std::unique_ptr<StateLog>(new StateLog(file, std::move(probe)));
}

StateLog::StateLog(std::FILE* file, std::string probe) : file_(file), probe_(std::move(probe)) {}

StateLog::~StateLog() { std::fclose(file_); }

void StateLog::note(std::string_view event, std::string_view value) {
  auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
  std::string line = std::to_string(now) + "\t" + std::string(event) + "\t";
  for (char c : value) {
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\t') {
      line += "\\t";
    } else if (c == '\\') {
      line += "\\\\";
    } else {
      line += c;
    }
  }
  line += "\n";
  std::fputs(line.c_str(), file_);
  // Flushed per line, so a reader sees each event at once.
  std::fflush(file_);
}

}  // namespace kivo
