// Key combinations and menus for the window tests: keys pressed together through XTest, sent to
// the window that has the X input focus, and the windows that show, so that keys meant for a
// menu wait until it has opened. One thread.
#pragma once

#include <string>
#include <vector>

namespace kivo::testing {

// Presses the keys in order and releases them in reverse: {"Control_L", "Shift_L", "l"} is
// Ctrl+Shift+L. Names are X keysym names.
void pressKeys(const std::vector<std::string>& keys);

// The viewable top-level windows (the app's window, its dialogs and open menus), bottom first.
// Until a menu shows, the keyboard is not the menu's.
std::vector<unsigned long> shownWindows();

}  // namespace kivo::testing
