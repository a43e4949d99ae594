// Reading the page's answers to the scripts that return one. Pure, any thread.
#pragma once

#include "platform/platform.h"

namespace kivo {

// A save through the page succeeded unless the script failed or its value is the boolean false:
// a page whose save yields nothing, or that has no save at all, counts as saved.
bool saveSucceeded(const ScriptResult& result);

}  // namespace kivo
