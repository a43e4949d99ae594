// Importing a font file: copied into the per-user fonts folder the engine lists, then the page
// is asked to reload its fonts. A failure is shown in an alert. Main thread.
#pragma once

#include <string>

#include "platform/platform.h"

namespace kivo {

// HOME/Library/Application Support/tavlen/fonts, the folder the engine serves fonts from.
std::string fontDirectory(const std::string& home);

void importFont(Platform& platform, const std::string& path);

}  // namespace kivo
