/*
 * Decides at the window who sees a key press first. The constructor turns the page's shortcuts
 * into key values and modifiers by way of GTK's accelerator text, and onEvent() brings each press
 * into the same lower-case form to compare them. FALSE sends the press on its usual way to the
 * page.
 */
#include "platform/wx/menu_keys.h"

#include <gtk/gtk.h>

#include <string>

namespace kivo {

namespace {

// The shortcut in GTK's accelerator syntax: "<Control><Shift>w", "<Control>bracketleft", "F11".
std::string acceleratorText(const Shortcut& shortcut) {
  std::string text;
  if (shortcut.ctrl) text += "<Control>";
  if (shortcut.shift) text += "<Shift>";
  if (shortcut.alt) text += "<Alt>";
  const char* key = shortcut.key.c_str();
  // Counted in characters, not bytes. One character is replaced by its GDK name; anything longer,
  // such as "F11", is taken as a name already.
  const char* name = g_utf8_strlen(key, -1) == 1
                         ? gdk_keyval_name(gdk_unicode_to_keyval(g_utf8_get_char(key)))
                         : nullptr;
  text += name ? name : shortcut.key;
  return text;
}

bool isFunctionKey(unsigned key) { return key >= GDK_KEY_F1 && key <= GDK_KEY_F35; }

}  // namespace

MenuKeys::MenuKeys(GtkWidget* window, const std::vector<Shortcut>& pageFirst) : window_(window) {
  for (const auto& shortcut : pageFirst) {
    guint key = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(acceleratorText(shortcut).c_str(), &key, &modifiers);
    // Text that GTK cannot parse leaves the key at 0 and is dropped.
    if (key) pageFirst_.push_back({gdk_keyval_to_lower(key), static_cast<unsigned>(modifiers)});
  }
  // "event" comes before "key-press-event", where wx gives the focused widget the key first.
  connection_ = g_signal_connect(window_, "event", G_CALLBACK(&onEvent), this);
}

MenuKeys::~MenuKeys() { g_signal_handler_disconnect(window_, connection_); }

int MenuKeys::onEvent(GtkWidget* window, GdkEvent* event, void* data) {
  if (event->type != GDK_KEY_PRESS) return FALSE;
  auto* self = static_cast<MenuKeys*>(data);
  auto* key = reinterpret_cast<GdkEventKey*>(event);
  // Drops Caps Lock and Num Lock, which would otherwise spoil the comparison.
  const unsigned modifiers = key->state & gtk_accelerator_get_default_mod_mask();
  if (!(modifiers & GDK_CONTROL_MASK) && !isFunctionKey(key->keyval)) return FALSE;
  const unsigned lower = gdk_keyval_to_lower(key->keyval);
  for (const auto& a : self->pageFirst_) {
    if (a.key == lower && a.modifiers == modifiers) return FALSE;
  }
  return gtk_window_activate_key(GTK_WINDOW(window), key);
}

}  // namespace kivo
