// Keyboard input for the window tests, sent through XTest to the window that has the X input
// focus (the app's window, or a dialog given the focus as a user's click would), and the
// windows that show: dialogs by title, menus as they open. One thread.
#pragma once

#include <string>
#include <vector>

namespace kivo::testing {

// Presses the keys in order and releases them in reverse: {"Control_L", "Shift_L", "l"} is
// Ctrl+Shift+L. Names are X keysym names.
void pressKeys(const std::vector<std::string>& keys);

// Types printable ASCII text, with Shift where a character needs it.
void typeText(const std::string& text);

// Gives the keyboard focus to the viewable top-level window titled `title`; false when there is
// none (yet).
bool focusWindow(const std::string& title);

// The viewable top-level windows (the app's window, its dialogs and open menus), bottom first.
// Keys meant for a menu wait until it shows: until then the keyboard is not the menu's.
std::vector<unsigned long> shownWindows();

}  // namespace kivo::testing
