#include "window_keyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "window_harness.h"

namespace kivo::testing {

namespace {

// One X connection per call, closed when done.
struct Connection {
  Display* display = XOpenDisplay(XServer::display().c_str());
  ~Connection() {
    if (display) {
      XSync(display, False);
      XCloseDisplay(display);
    }
  }
};

void key(Display* d, KeyCode code, bool down) { XTestFakeKeyEvent(d, code, down, CurrentTime); }

std::string title(Display* d, Window w) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string text;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 4096, False,
                         XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    text.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return text;
}

std::vector<unsigned long> viewable(Display* d) {
  Window root = DefaultRootWindow(d), parent, *children = nullptr;
  unsigned count = 0;
  std::vector<unsigned long> shown;
  if (!XQueryTree(d, root, &root, &parent, &children, &count)) return shown;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attrs;
    if (XGetWindowAttributes(d, children[i], &attrs) && attrs.map_state == IsViewable) {
      shown.push_back(children[i]);
    }
  }
  if (children) XFree(children);
  return shown;
}

}  // namespace

void pressKeys(const std::vector<std::string>& keys) {
  Connection c;
  std::vector<KeyCode> codes;
  for (const auto& name : keys)
    codes.push_back(XKeysymToKeycode(c.display, XStringToKeysym(name.c_str())));
  for (KeyCode code : codes) key(c.display, code, true);
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) key(c.display, *it, false);
}

void typeText(const std::string& text) {
  Connection c;
  const KeyCode shift = XKeysymToKeycode(c.display, XK_Shift_L);
  for (char ch : text) {
    // Printable ASCII characters are their own keysyms.
    const auto sym = static_cast<KeySym>(static_cast<unsigned char>(ch));
    const KeyCode code = XKeysymToKeycode(c.display, sym);
    const bool shifted = XkbKeycodeToKeysym(c.display, code, 0, 0) != sym;
    if (shifted) key(c.display, shift, true);
    key(c.display, code, true);
    key(c.display, code, false);
    if (shifted) key(c.display, shift, false);
  }
}

bool focusWindow(const std::string& wanted) {
  Connection c;
  for (Window w : viewable(c.display)) {
    if (title(c.display, w) == wanted) {
      XSetInputFocus(c.display, w, RevertToParent, CurrentTime);
      return true;
    }
  }
  return false;
}

std::vector<unsigned long> shownWindows() {
  Connection c;
  return viewable(c.display);
}

}  // namespace kivo::testing
