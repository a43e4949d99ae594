// Gives the menus their shortcuts before the page: GTK hands a key press to the focused web
// view first, where the page (its editor's own keys: Ctrl+F, Ctrl+Shift+L, Ctrl+[ ...) would take
// it. Presses with Ctrl, and function keys, go to the window's menu shortcuts first and reach
// the page only when no shortcut matches. Editing keys (copy, paste, undo ...) go the other way:
// the focused part of the page answers them, as its own editing commands, and the menu gets
// them only when the page leaves them. Plain typing, and with it input methods, is untouched.
// Main thread only.
#pragma once

#include <vector>

#include "platform/platform.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkEventKey GdkEventKey;

namespace kivo {

class MenuKeys {
 public:
  // `view` is the web view; `pageFirst` the shortcuts the page answers before the menus.
  MenuKeys(GtkWidget* view, const std::vector<Shortcut>& pageFirst);
  ~MenuKeys();
  MenuKeys(const MenuKeys&) = delete;
  MenuKeys& operator=(const MenuKeys&) = delete;

 private:
  struct Accelerator {
    unsigned key = 0;
    unsigned modifiers = 0;
  };

  static int onKeyPress(GtkWidget* view, GdkEventKey* event, void* self);

  GtkWidget* view_;
  std::vector<Accelerator> pageFirst_;
  unsigned long connection_ = 0;
};

}  // namespace kivo
