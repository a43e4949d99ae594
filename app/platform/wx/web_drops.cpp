/*
 * Watches two GTK signals of one drag: onData remembers the file paths seen while the pointer
 * moves, and onDrop uses them when the button is released. The two are tied together by the drag
 * context, so data from one drag is not used for another.
 */
#include "platform/wx/web_drops.h"

#include <webkit2/webkit2.h>

namespace kivo {

namespace {

// The local paths of a URI list when its first entry is a file URI; empty otherwise.
std::vector<std::string> filePaths(GtkSelectionData* selection) {
  std::vector<std::string> paths;
  gchar** uris = gtk_selection_data_get_uris(selection);
  if (!uris) return paths;
  for (gchar** u = uris; *u; ++u) {
    gchar* path = g_filename_from_uri(*u, nullptr, nullptr);
    if (!path) {
      if (u == uris) break;
      continue;
    }
    paths.emplace_back(path);
    g_free(path);
  }
  g_strfreev(uris);
  return paths;
}

}  // namespace

WebDrops::WebDrops(WebKitWebView* view, Dropped dropped)
    : view_(view), dropped_(std::move(dropped)) {
  dataConnection_ = g_signal_connect(view_, "drag-data-received", G_CALLBACK(&onData), this);
  dropConnection_ = g_signal_connect(view_, "drag-drop", G_CALLBACK(&onDrop), this);
}

WebDrops::~WebDrops() {
  g_signal_handler_disconnect(view_, dataConnection_);
  g_signal_handler_disconnect(view_, dropConnection_);
  forget();
}

void WebDrops::forget() {
  if (context_) g_object_unref(context_);
  context_ = nullptr;
  files_.clear();
}

void WebDrops::onData(void*, void* context, int, int, void* selection, unsigned, unsigned,
                      void* data) {
  auto* self = static_cast<WebDrops*>(data);
  auto* sel = static_cast<GtkSelectionData*>(selection);
  if (self->context_ != context) {
    // Held, so that a later drag cannot be taken for this one by a reused address.
    self->forget();
    self->context_ = g_object_ref(context);
  }
  GdkAtom target = gtk_selection_data_get_target(sel);
  // Data in other formats leaves the remembered paths alone.
  if (target != gdk_atom_intern_static_string("text/uri-list")) return;
  self->files_ = filePaths(sel);
}

int WebDrops::onDrop(void*, void* context, int, int, unsigned time, void* data) {
  auto* self = static_cast<WebDrops*>(data);
  // FALSE lets the next handler, WebKit's, have the drop.
  if (self->context_ != context || self->files_.empty()) return FALSE;
  // Moved out first, because forget() clears files_.
  std::vector<std::string> files = std::move(self->files_);
  // TRUE reports success; FALSE tells the source not to delete its files.
  gtk_drag_finish(static_cast<GdkDragContext*>(context), TRUE, FALSE, time);
  self->forget();
  self->dropped_(files);
  return TRUE;
}

}  // namespace kivo
