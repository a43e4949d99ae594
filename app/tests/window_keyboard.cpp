/*
 * Sends key chords to the test X server and lists its visible top-level windows. Each call opens
 * its own connection to the shared display, so no state is kept here between calls.
 */
#include "window_keyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "window_harness.h"

namespace kivo::testing {

namespace {

// One X connection per call, closed when done.
struct Connection {
  Display* display = XOpenDisplay(XServer::display().c_str());
  ~Connection() {
    if (display) {
      // Waits until the server has processed the queued key events, so they are delivered before
      // pressKeys returns.
      XSync(display, False);
      XCloseDisplay(display);
    }
  }
};

}  // namespace

void pressKeys(const std::vector<std::string>& keys) {
  Connection c;
  if (!c.display) return;
  std::vector<KeyCode> codes;
  for (const auto& name : keys) {
    codes.push_back(XKeysymToKeycode(c.display, XStringToKeysym(name.c_str())));
  }
  for (KeyCode code : codes) XTestFakeKeyEvent(c.display, code, True, CurrentTime);
  // Modifiers, listed first, stay down until the last key is up.
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
    XTestFakeKeyEvent(c.display, *it, False, CurrentTime);
  }
}

std::vector<unsigned long> shownWindows() {
  Connection c;
  std::vector<unsigned long> shown;
  if (!c.display) return shown;
  Window root = DefaultRootWindow(c.display), parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(c.display, root, &root, &parent, &children, &count)) return shown;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attrs;
    // Skips unmapped children; the order stays bottom to top, so restacking also changes the
    // result.
    if (XGetWindowAttributes(c.display, children[i], &attrs) && attrs.map_state == IsViewable) {
      shown.push_back(children[i]);
    }
  }
  if (children) XFree(children);
  return shown;
}

}  // namespace kivo::testing
