// Importing a font file: copied into the per-user fonts folder the engine lists, then the page
// is asked to reload its fonts. A failure is shown in an alert. Main thread.
#pragma once

#include <string>

#include "platform/platform.h"

namespace kivo {

// HOME/Library/Application Support/tavlen/fonts, the folder the engine serves fonts from,
// written the way the engine writes it (no repeated or trailing slashes).
std::string fontDirectory(const std::string& home);

// The file keeps its name. A font of that name already there is replaced only by a complete
// copy, so a copy that fails leaves it in place.
void importFont(Platform& platform, const std::string& path);

}  // namespace kivo
