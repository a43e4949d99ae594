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
  const char* name = g_utf8_strlen(key, -1) == 1
                         ? gdk_keyval_name(gdk_unicode_to_keyval(g_utf8_get_char(key)))
                         : nullptr;
  text += name ? name : shortcut.key;
  return text;
}

bool isFunctionKey(unsigned key) { return key >= GDK_KEY_F1 && key <= GDK_KEY_F35; }

}  // namespace

MenuKeys::MenuKeys(GtkWidget* view, const std::vector<Shortcut>& pageFirst) : view_(view) {
  for (const auto& shortcut : pageFirst) {
    guint key = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(acceleratorText(shortcut).c_str(), &key, &modifiers);
    if (key) pageFirst_.push_back({gdk_keyval_to_lower(key), static_cast<unsigned>(modifiers)});
  }
  connection_ = g_signal_connect(view_, "key-press-event", G_CALLBACK(&onKeyPress), this);
}

MenuKeys::~MenuKeys() { g_signal_handler_disconnect(view_, connection_); }

int MenuKeys::onKeyPress(GtkWidget* view, GdkEventKey* event, void* data) {
  auto* self = static_cast<MenuKeys*>(data);
  const unsigned modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (!(modifiers & GDK_CONTROL_MASK) && !isFunctionKey(event->keyval)) return FALSE;
  const unsigned key = gdk_keyval_to_lower(event->keyval);
  for (const auto& a : self->pageFirst_) {
    if (a.key == key && a.modifiers == modifiers) return FALSE;
  }
  GtkWidget* top = gtk_widget_get_toplevel(view);
  return GTK_IS_WINDOW(top) && gtk_window_activate_key(GTK_WINDOW(top), event);
}

}  // namespace kivo
