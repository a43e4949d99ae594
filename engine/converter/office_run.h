// One LibreOffice conversion to standard output (soffice --cat) with a private profile, run
// in its own process group under a deadline. LibreOffice reports success even when it fails,
// so the output is judged here. Main thread.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/result.h"

namespace tavlen {

enum class officeOutput { html, txt };

// The whole program, template preparation included, ends within this time of its start,
// below the engine's 20 s limit for the converter.
inline constexpr std::chrono::seconds kConversionBudget{17};

// The end of the budget, counted from the first call (made by main at start).
std::chrono::steady_clock::time_point conversionDeadline();
// Converted HTML carries images inline; anything larger is refused rather than buffered.
inline constexpr size_t kMaxOfficeOutputBytes = 512u * 1024 * 1024;

// Converts `input` (an absolute path) with the profile at `profileURL`; `home` is a private
// folder used as HOME, TMPDIR and XDG folders, and the only one LibreOffice may read or write
// beyond the system's own (see office_sandbox.h), so the profile and the input lie inside it.
// The output only when it passed the checks.
result<std::string> runOffice(const std::string& home, const std::string& profileURL,
                              const std::string& input, officeOutput format);

}  // namespace tavlen
