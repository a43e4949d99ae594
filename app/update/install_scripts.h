// The shell scripts that replace or rename the app bundle after the app has quit. Every value
// reaches them as a positional parameter, never inside the script text. Pure.
#pragma once

#include <string>

namespace kivo {

// Parameters: pid, cur (the running bundle), new (the staged bundle), dst (the install target),
// relaunch ("1" or "0"). Waits for pid to end, moves dst to dst.old, copies new to dst keeping
// links and modes, restores dst.old when the copy fails, removes cur when it was a different
// ".app", and starts the installed (or, after a failure, the old) app when asked. Exits 0.
const std::string& installScript();

// Parameters: pid, cur (a bundle with a former name), dst (its new name). Waits for pid to end,
// then renames cur to dst unless something is already there. Exits 0.
const std::string& renameScript();

}  // namespace kivo
