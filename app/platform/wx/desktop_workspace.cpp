/*
 * Each request becomes a GTK, GLib or D-Bus call on the main thread. Where the answer comes later,
 * a small heap object travels as the callback's data pointer, a PanelRun for the chooser and a
 * folder name for the D-Bus call, and the callback takes it over and frees it. The recent-document
 * methods keep nothing in the object: they share GTK's default recent manager and know the app's
 * entries by the group noteRecent() puts on them. Paths go into that list as file URIs and are
 * turned back into paths when read.
 */
#include "platform/wx/desktop_workspace.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace kivo {

namespace {

// GTK's own response ids are negative, so a positive one cannot clash with accept, cancel or the
// closing of the dialog.
constexpr int kFolderResponse = 1;
// The name the app's entries carry in the desktop's recently used list, and the group that marks
// the documents it opened: GTK's file chooser adds every chosen file under the app's name too
// (a font picked for import, say), and those are no documents the app has opened.
constexpr const char* kRecentApp = "Kivo";
constexpr const char* kRecentGroup = "Kivo";
// As many recent documents as the menu shows, the number macOS keeps by default.
constexpr std::size_t kRecentLimit = 10;

// How the desktop starts the app on a recent document: this executable, quoted, and the URI.
std::string launchCommand() {
  gchar* self = g_file_read_link("/proc/self/exe", nullptr);
  gchar* quoted = g_shell_quote(self ? self : kRecentApp);
  // The %u stays outside the quotes so that it can be replaced by the URI: /opt/my apps/kivo gives
  // '/opt/my apps/kivo' %u. If the link cannot be read, the app's name stands in for the path.
  std::string command = std::string(quoted) + " %u";
  g_free(quoted);
  g_free(self);
  return command;
}

// Writes the recently used list now: GTK writes it a quarter of a second after a change, which
// an app that quits at once would lose.
void writeRecent(GtkRecentManager* manager) { g_signal_emit_by_name(manager, "changed"); }

// Runs xdg-open on one argument, detached; its outcome is not waited for.
void xdgOpen(const std::string& target) {
  // No shell is involved, so a target with spaces or quotes arrives as one argument without
  // escaping. The null ends the list.
  const char* argv[] = {"xdg-open", target.c_str(), nullptr};
  g_spawn_async(nullptr, const_cast<char**>(argv), nullptr,
                static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                         G_SPAWN_STDERR_TO_DEV_NULL),
                nullptr, nullptr, nullptr, nullptr);
}

std::string uriOf(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string result(uri ? uri : "");
  g_free(uri);
  return result;
}

std::string parentOf(const std::string& path) {
  gchar* dir = g_path_get_dirname(path.c_str());
  std::string result(dir);
  g_free(dir);
  return result;
}

// "md" as the case-blind glob "*.[mM][dD]" (GTK's patterns match case).
std::string caseBlindPattern(const std::string& extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    // The casts matter: a plain char may be negative for bytes beyond ASCII, which the cctype
    // functions do not accept. Characters that are not letters go in as they are, so "mp3" becomes
    // "*.[mM][pP]3".
    if (std::isalpha(static_cast<unsigned char>(c))) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      pattern += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

// What the response handler needs once presentOpenPanel() has returned: whom to answer, and
// whether folders count as a choice.
struct PanelRun {
  PanelReply reply;
  bool folders;
};

// Reads the choice out of the chooser, which must still exist. Cancelling or closing the dialog
// gives an empty list.
std::vector<std::string> chosen(GtkFileChooser* chooser, int response, bool folders) {
  std::vector<std::string> paths;
  if (response == kFolderResponse) {
    gchar* folder = gtk_file_chooser_get_filename(chooser);
    // The folder button takes the selected folder, or the one being browsed when nothing or a
    // plain file is selected. In /docs with a.md selected it gives /docs; with the folder
    // /docs/old selected it gives /docs/old.
    if (!folder || !g_file_test(folder, G_FILE_TEST_IS_DIR)) {
      g_free(folder);
      folder = gtk_file_chooser_get_current_folder(chooser);
    }
    if (folder) paths.emplace_back(folder);
    g_free(folder);
    return paths;
  }
  if (response != GTK_RESPONSE_ACCEPT) return paths;
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  for (GSList* f = files; f; f = f->next) {
    auto* name = static_cast<gchar*>(f->data);
    if (folders || !g_file_test(name, G_FILE_TEST_IS_DIR)) paths.emplace_back(name);
  }
  // The names belong to the caller along with the list; paths holds its own copies by now.
  g_slist_free_full(files, g_free);
  return paths;
}

void onPanelResponse(GtkDialog* dialog, int response, gpointer data) {
  std::unique_ptr<PanelRun> run(static_cast<PanelRun*>(data));
  std::vector<std::string> paths = chosen(GTK_FILE_CHOOSER(dialog), response, run->folders);
  // The choice is read before the dialog is destroyed, and the dialog is gone before the reply
  // runs, so the reply can open another window without this modal one in its way.
  gtk_widget_destroy(GTK_WIDGET(dialog));
  run->reply(paths);
}

}  // namespace

DesktopWorkspace::DesktopWorkspace(std::function<GtkWindow*()> parent)
    : parent_(std::move(parent)) {}

void DesktopWorkspace::openPath(const std::string& path) { xdgOpen(path); }

void DesktopWorkspace::openURL(const std::string& url) { xdgOpen(url); }

void DesktopWorkspace::reveal(const std::string& path) {
  // Worked out first because both fallbacks need it: no session bus, and a call that fails. A
  // folder stands for itself, a file for the folder it is in.
  std::string folder = g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) ? path : parentOf(path);
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) {
    xdgOpen(folder);
    return;
  }
  std::string uri = uriOf(path);
  // The format's ^as reads strings up to the null. The variant copies them, so uri need not
  // outlive this function although the call is still under way.
  const gchar* uris[] = {uri.c_str(), nullptr};
  // Without a file manager that answers, the folder opens instead.
  g_dbus_connection_call(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Runs from the main loop after reveal() has returned, so it owns its copy of the folder
        // name. The reply is null on an error, including no answer within 5000 ms.
        std::unique_ptr<std::string> folder(static_cast<std::string*>(data));
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        if (reply) {
          g_variant_unref(reply);
        } else {
          xdgOpen(*folder);
        }
      },
      new std::string(folder));
  g_object_unref(bus);
}

void DesktopWorkspace::presentOpenPanel(const OpenPanelSpec& spec, PanelReply reply) {
  GtkFileChooserAction action =
      spec.files ? GTK_FILE_CHOOSER_ACTION_OPEN : GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
  GtkWindow* parent = spec.style == AlertStyle::sheet ? parent_() : nullptr;
  GtkWidget* dialog = gtk_file_chooser_dialog_new(spec.message.c_str(), parent, action, "取消",
                                                  GTK_RESPONSE_CANCEL, nullptr);
  // One chooser action picks either files or folders. When both are wanted the chooser opens
  // files, and this extra button, with its own response id, picks a folder.
  if (spec.files && spec.folders) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), "打开文件夹", kFolderResponse);
  }
  gtk_dialog_add_button(GTK_DIALOG(dialog), spec.prompt.empty() ? "打开" : spec.prompt.c_str(),
                        GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, spec.multiple);
  // chosen() reads file names, so only files with a local path may be offered.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (spec.files && !spec.extensions.empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, spec.message.c_str());
    // All patterns go into one filter, so a file is shown when it matches any of them. Without
    // extensions no filter is set and every file is shown.
    for (const auto& e : spec.extensions) {
      gtk_file_filter_add_pattern(filter, caseBlindPattern(e).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
  // Handed to onPanelResponse(), which frees it. This method does not wait in either style; the
  // result comes only through the reply.
  auto* run = new PanelRun{std::move(reply), spec.folders};
  g_signal_connect(dialog, "response", G_CALLBACK(&onPanelResponse), run);
  gtk_widget_show(dialog);
  // A modal panel has no parent window to be placed over, so it is centred on the screen and
  // brought forward.
  if (spec.style == AlertStyle::modal) {
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_present(GTK_WINDOW(dialog));
  }
}

void DesktopWorkspace::noteRecent(const std::string& path) {
  std::string uri = uriOf(path);
  if (uri.empty()) return;
  std::string mime = "inode/directory";
  if (!g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
    // With no data passed, the type is guessed from the name alone and the file is not read.
    gchar* type = g_content_type_guess(path.c_str(), nullptr, 0, nullptr);
    gchar* guessed = g_content_type_get_mime_type(type);
    mime = guessed ? guessed : "application/octet-stream";
    g_free(guessed);
    g_free(type);
  }
  std::string exec = launchCommand();
  const char* groups[] = {kRecentGroup, nullptr};
  // The record only borrows its strings, so mime, exec and groups have to live until the add call
  // below returns. Fields not set here stay null.
  GtkRecentData data{};
  data.mime_type = mime.data();
  data.app_name = const_cast<gchar*>(kRecentApp);
  data.app_exec = exec.data();
  data.groups = const_cast<gchar**>(groups);
  GtkRecentManager* manager = gtk_recent_manager_get_default();
  if (gtk_recent_manager_add_full(manager, uri.c_str(), &data)) writeRecent(manager);
}

// Returns the app's own entries that still exist, newest first. Entries whose file is gone are
// passed over but stay in the list.
std::vector<std::string> DesktopWorkspace::recentDocuments() {
  GList* items = gtk_recent_manager_get_items(gtk_recent_manager_get_default());
  std::vector<std::pair<long, std::string>> ours;
  for (GList* i = items; i; i = i->next) {
    auto* info = static_cast<GtkRecentInfo*>(i->data);
    if (gtk_recent_info_has_group(info, kRecentGroup) && gtk_recent_info_exists(info)) {
      gchar* path = g_filename_from_uri(gtk_recent_info_get_uri(info), nullptr, nullptr);
      if (path) ours.emplace_back(gtk_recent_info_get_modified(info), path);
      g_free(path);
    }
    // Each item holds a reference of its own, released here for skipped items too; g_list_free()
    // below frees only the list's nodes.
    gtk_recent_info_unref(info);
  }
  g_list_free(items);
  // Sorted before the cut, so the oldest entries fall away: of 12, the 10 newest stay. Equal times
  // keep the order GTK gave them.
  std::stable_sort(ours.begin(), ours.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  if (ours.size() > kRecentLimit) ours.resize(kRecentLimit);
  std::vector<std::string> paths;
  for (auto& [when, path] : ours) paths.push_back(std::move(path));
  return paths;
}

void DesktopWorkspace::clearRecent() {
  GtkRecentManager* manager = gtk_recent_manager_get_default();
  GList* items = gtk_recent_manager_get_items(manager);
  for (GList* i = items; i; i = i->next) {
    auto* info = static_cast<GtkRecentInfo*>(i->data);
    if (gtk_recent_info_has_group(info, kRecentGroup)) {
      // The loop walks a list of its own, so removing from the manager does not disturb it. The
      // URI belongs to info, which is therefore released only afterwards.
      gtk_recent_manager_remove_item(manager, gtk_recent_info_get_uri(info), nullptr);
    }
    gtk_recent_info_unref(info);
  }
  g_list_free(items);
  writeRecent(manager);
}

}  // namespace kivo
