#include "platform/wx/app_menus.h"

#include <gtk/gtk.h>
#include <wx/control.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include <optional>

#include "platform/wx/file_icon.h"

namespace kivo {

namespace {

constexpr int kIconSize = 16;
// Recent-document items take their ids from here on, anew at each rebuild; the bar's own items
// count up from wxID_HIGHEST and stay well below.
constexpr int kRecentIds = wxID_HIGHEST + 1000;

// wx reads "&" as a mnemonic and a tab as the start of a shortcut; titles are shown as given.
wxString label(const std::string& title) {
  wxString text = wxString::FromUTF8(title);
  text.Replace("\t", " ");
  return wxControl::EscapeMnemonics(text);
}

// Ctrl is Command on macOS and Ctrl elsewhere, as wx has it; named keys ("F11") pass as named.
std::optional<wxAcceleratorEntry> accelerator(const Shortcut& shortcut) {
  if (shortcut.key.empty()) return std::nullopt;
  wxString text;
  if (shortcut.ctrl) text += "Ctrl+";
  if (shortcut.alt) text += "Alt+";
  if (shortcut.shift) text += "Shift+";
  text += wxString::FromUTF8(shortcut.key);
  wxAcceleratorEntry entry;
  if (!entry.FromString(text)) return std::nullopt;
  return entry;
}

}  // namespace

AppMenus::AppMenus(wxFrame* frame, const std::vector<Menu>& menus, Listener listener)
    : frame_(frame), listener_(std::move(listener)), nextId_(wxID_HIGHEST + 1) {
  auto* bar = new wxMenuBar;
  for (const auto& menu : menus) {
    auto* made = new wxMenu;
    fill(made, menu.items);
    bar->Append(made, label(menu.title));
  }
  frame_->SetMenuBar(bar);
  frame_->Bind(wxEVT_MENU, &AppMenus::onMenu, this);
  frame_->Bind(wxEVT_MENU_OPEN, &AppMenus::onOpen, this);
}

AppMenus::~AppMenus() {
  frame_->Unbind(wxEVT_MENU, &AppMenus::onMenu, this);
  frame_->Unbind(wxEVT_MENU_OPEN, &AppMenus::onOpen, this);
}

void AppMenus::fill(wxMenu* menu, const std::vector<MenuItem>& items) {
  std::map<Command, wxMenuItem*> shown;
  for (const auto& item : items) {
    switch (item.kind) {
      case MenuItem::Kind::separator:
        menu->AppendSeparator();
        continue;
      case MenuItem::Kind::recentSubmenu:
        recent_ = new wxMenu;
        recentHolder_ = menu;
        menu->AppendSubMenu(recent_, label(item.title));
        continue;
      case MenuItem::Kind::command:
        break;
    }
    auto accel = accelerator(item.shortcut);
    if (item.hidden) {
      // GTK menus cannot hide an item: its shortcut goes to the shown item of its command.
      if (const auto it = item.command ? shown.find(*item.command) : shown.end();
          it != shown.end() && accel) {
        it->second->AddExtraAccel(*accel);
      }
      continue;
    }
    const int id = nextId_++;
    auto* made = new wxMenuItem(menu, id, label(item.title));
    if (accel) made->SetAccel(&*accel);
    menu->Append(made);
    if (item.command) {
      commands_[id] = *item.command;
      shown.emplace(*item.command, made);
    } else {
      made->Enable(false);
    }
  }
}

void AppMenus::fillRecent() {
  while (recent_->GetMenuItemCount() > 0) recent_->Destroy(recent_->FindItemByPosition(0));
  recentItems_.clear();
  if (!listener_.recentOpening) return;
  int id = kRecentIds;
  for (const auto& item : listener_.recentOpening()) {
    if (item.kind == MenuItem::Kind::separator) {
      recent_->AppendSeparator();
      continue;
    }
    auto* made = new wxMenuItem(recent_, id, label(item.title));
    if (!item.path.empty()) {
      if (wxBitmap icon = fileIcon(item.path, kIconSize); icon.IsOk()) made->SetBitmap(icon);
    }
    recent_->Append(made);
    if (!item.path.empty()) {
      GtkWidget* widget = made->GetMenuItem();
      gtk_widget_set_tooltip_text(widget, item.path.c_str());
      // GTK 3 shows a menu item's image only when asked to.
      if (g_object_class_find_property(G_OBJECT_GET_CLASS(widget), "always-show-image")) {
        g_object_set(widget, "always-show-image", TRUE, nullptr);
      }
    }
    if (!item.command) made->Enable(false);
    recentItems_[id++] = item;
  }
}

void AppMenus::onOpen(wxMenuEvent& event) {
  event.Skip();
  // Rebuilt whenever the menu holding it opens, so it is current before it can open itself.
  if (recent_ && event.GetMenu() == recentHolder_) fillRecent();
}

void AppMenus::onMenu(wxCommandEvent& event) {
  if (const auto it = commands_.find(event.GetId()); it != commands_.end()) {
    if (listener_.chosen) listener_.chosen(it->second);
    return;
  }
  const auto it = recentItems_.find(event.GetId());
  if (it == recentItems_.end() || !it->second.command) {
    event.Skip();
    return;
  }
  // A copy: the listener may rebuild the menu.
  const MenuItem item = it->second;
  if (*item.command == Command::openRecent) {
    if (listener_.recentChosen) listener_.recentChosen(item.path);
  } else if (listener_.chosen) {
    listener_.chosen(*item.command);
  }
}

}  // namespace kivo
