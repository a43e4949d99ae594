// Opens the engine's URL in the default browser: after 300 ms, the system's opener command
// ("open" on macOS, "xdg-open" elsewhere) with the URL as its only argument, its outcome
// ignored. Runs on a thread of its own.
#pragma once

#include <string>

namespace tavlen {

void openBrowserLater(std::string url);

}  // namespace tavlen
