// A drag source for the window tests: a small GTK window at the top-left corner of the screen
// whose drag carries the URIs given as arguments, as a URI list and as plain text, the way a
// file manager or a browser offers them. The test drives the pointer with XTest. It prints
// "ready" once its window is on screen and ends when the drag is over.
#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> uris;

enum Target { kUriList, kText };

void onGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint info, guint, gpointer) {
  if (info == kUriList) {
    std::vector<const gchar*> list;
    for (const auto& u : uris) list.push_back(u.c_str());
    list.push_back(nullptr);
    gtk_selection_data_set_uris(data, const_cast<gchar**>(list.data()));
    return;
  }
  std::string text;
  for (const auto& u : uris) text += u + "\n";
  gtk_selection_data_set_text(data, text.c_str(), -1);
}

gboolean onMapped(GtkWidget*, GdkEvent*, gpointer) {
  std::puts("ready");
  std::fflush(stdout);
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  uris.assign(argv + 1, argv + argc);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 100, 80);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  GtkWidget* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), area);
  GtkTargetEntry targets[] = {{const_cast<gchar*>("text/uri-list"), 0, kUriList},
                              {const_cast<gchar*>("text/plain;charset=utf-8"), 0, kText},
                              {const_cast<gchar*>("UTF8_STRING"), 0, kText}};
  gtk_drag_source_set(area, GDK_BUTTON1_MASK, targets, 3,
                      static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_LINK));
  g_signal_connect(area, "drag-data-get", G_CALLBACK(&onGet), nullptr);
  g_signal_connect(area, "drag-end", G_CALLBACK(&gtk_main_quit), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(&onMapped), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(&gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
