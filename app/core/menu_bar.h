// The app's menus as data: five menus with their titles, items, separators, shortcuts and
// commands, built once by the platform, and the recent-documents submenu, built each time it
// opens. Shortcuts use Ctrl where macOS has Command and Alt where it has Option; the layout
// toggle has Ctrl+Shift+L, the key the page itself gives it in a browser, and full screen has
// F11, the desktop's key for it. Pure, any thread.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace kivo {

std::vector<Menu> menuBar();

// `recent` is the desktop's list, newest first: one item per document, titled with its file
// name, then a separator and "清除菜单"; with an empty list only "清除菜单", disabled.
std::vector<MenuItem> recentMenu(const std::vector<std::string>& recent);

}  // namespace kivo
