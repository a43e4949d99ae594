// Gives the menus their shortcuts before the page: wx hands a key press to the focused web view
// first, where the page (its editor's own keys: Ctrl+F, Ctrl+[ ...) would take it. Presses with
// Ctrl, and function keys, go to the window's menu shortcuts first and reach the page only when
// no shortcut matches. Editing keys (copy, paste, undo ...) go the other way:
// the focused part of the page answers them, as its own editing commands, and the menu gets
// them only when the page leaves them. Plain typing, and with it input methods, is untouched.
// Main thread only.
#pragma once

#include <vector>

#include "platform/platform.h"

typedef struct _GtkWidget GtkWidget;
typedef union _GdkEvent GdkEvent;

namespace kivo {

class MenuKeys {
 public:
  // `window` is the main window, whose menu bar has the shortcuts; `pageFirst` the shortcuts the
  // page answers before the menus.
  MenuKeys(GtkWidget* window, const std::vector<Shortcut>& pageFirst);
  ~MenuKeys();
  MenuKeys(const MenuKeys&) = delete;
  MenuKeys& operator=(const MenuKeys&) = delete;

 private:
  struct Accelerator {
    unsigned key = 0;
    unsigned modifiers = 0;
  };

  static int onEvent(GtkWidget* window, GdkEvent* event, void* self);

  GtkWidget* window_;
  std::vector<Accelerator> pageFirst_;
  unsigned long connection_ = 0;
};

}  // namespace kivo
