// The main window's menu bar, built once from menus given as data: titles, separators,
// shortcuts (a hidden item becomes a second shortcut of the visible item with its command),
// disabled items without a command, and the recent-documents submenu, whose items are asked
// for each time the menu holding it opens, with the file's icon and its path as tooltip.
// Reports the chosen command or recent document through Listener. Main thread only.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

class wxFrame;
class wxMenu;
class wxMenuEvent;
class wxCommandEvent;

namespace kivo {

class AppMenus {
 public:
  struct Listener {
    std::function<void(Command)> chosen;
    std::function<std::vector<MenuItem>()> recentOpening;
    std::function<void(const std::string& path)> recentChosen;
  };

  AppMenus(wxFrame* frame, const std::vector<Menu>& menus, Listener listener);
  ~AppMenus();
  AppMenus(const AppMenus&) = delete;
  AppMenus& operator=(const AppMenus&) = delete;

  // Stops every report (the app is going away).
  void detach() { listener_ = {}; }

 private:
  void fill(wxMenu* menu, const std::vector<MenuItem>& items);
  void fillRecent();
  void onMenu(wxCommandEvent& event);
  void onOpen(wxMenuEvent& event);

  wxFrame* frame_;
  Listener listener_;
  std::map<int, Command> commands_;
  std::map<int, MenuItem> recentItems_;  // the recent-documents submenu's items by id
  wxMenu* recent_ = nullptr;
  wxMenu* recentHolder_ = nullptr;  // the menu the recent-documents submenu is an item of
  int nextId_;
};

}  // namespace kivo
