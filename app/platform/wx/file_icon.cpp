/*
 * Asks GIO for the file's icon, finds it in the current theme and loads its pixels, stopping with
 * an invalid bitmap at the first step that fails, as when the file is gone.
 */
#include "platform/wx/file_icon.h"

#include <gtk/gtk.h>

namespace kivo {

wxBitmap fileIcon(const std::string& path, int size) {
  GFile* file = g_file_new_for_path(path.c_str());
  GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_ICON, G_FILE_QUERY_INFO_NONE,
                                      nullptr, nullptr);
  g_object_unref(file);
  if (!info) return {};
  GtkIconInfo* found = gtk_icon_theme_lookup_by_gicon(
      gtk_icon_theme_get_default(), g_file_info_get_icon(info), size, GTK_ICON_LOOKUP_FORCE_SIZE);
  // The icon is borrowed from info, so info has to last until the lookup is done.
  g_object_unref(info);
  if (!found) return {};
  GdkPixbuf* pixels = gtk_icon_info_load_icon(found, nullptr);
  g_object_unref(found);
  // The bitmap takes the pixbuf's reference.
  return pixels ? wxBitmap(pixels) : wxBitmap();
}

}  // namespace kivo
