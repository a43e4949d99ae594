/*
 * Builds the menus as plain values: small helpers each make one kind of MenuItem, menuBar arranges
 * them in tables, and recentMenu derives its items from a list of paths. Nothing is kept between
 * calls, so each call returns a fresh set. An item ties a title and a key to a command but does
 * not run it. An item whose command is empty has nothing to run.
 */
#include "core/menu_bar.h"

#include "core/path_text.h"

namespace kivo {
namespace {

// The flags after the key stand for Ctrl, Shift and Alt, in that order, as the three helpers show
// together.
Shortcut ctrl(std::string key) { return {std::move(key), true, false, false}; }
Shortcut ctrlShift(std::string key) { return {std::move(key), true, true, false}; }
Shortcut ctrlAlt(std::string key) { return {std::move(key), true, false, true}; }

// The command is optional so that std::nullopt can make an item without one, as the empty recent
// list does. Leaving out the shortcut gives a default-constructed one.
MenuItem item(std::string title, std::optional<Command> command, Shortcut shortcut = {}) {
  MenuItem made;
  made.title = std::move(title);
  made.command = command;
  made.shortcut = std::move(shortcut);
  return made;
}

// A second key for a command that a visible item shows with its first key.
MenuItem alternative(std::string title, Command command, Shortcut shortcut) {
  // Goes through item so that both keys of a command are built the same way, then hides the
  // result. Ctrl+K is such a second key beside Ctrl+Shift+F, and Ctrl+= beside Ctrl and the plus
  // key.
  MenuItem made = item(std::move(title), command, std::move(shortcut));
  made.hidden = true;
  return made;
}

MenuItem separator() {
  MenuItem made;
  made.kind = MenuItem::Kind::separator;
  return made;
}

// Marks only the place and title of the submenu in the menu; the entries are not stored here but
// come from recentMenu.
MenuItem recentSubmenu() {
  MenuItem made;
  made.kind = MenuItem::Kind::recentSubmenu;
  made.title = "打开最近使用";
  return made;
}

}  // namespace

// The order of the entries is the order of the returned vectors. Each combination of key and
// modifiers occurs once, and a new item should keep to that: W closes a tab with Ctrl and the
// window with Ctrl+Shift. A command may occur more than once, as minimise does under Ctrl+H and
// Ctrl+M.
std::vector<Menu> menuBar() {
  return {
      {"Kivo",
       {
           item("关于 Kivo", Command::about),
           item("检查更新…", Command::checkForUpdates),
           separator(),
           item("设置…", Command::settings, ctrl(",")),
           separator(),
           // The app has one window: hiding the app is minimising it. Hiding the other apps
           // has no counterpart on this desktop.
           item("隐藏 Kivo", Command::minimise, ctrl("h")),
           item("隐藏其他", std::nullopt, ctrlAlt("h")),
           separator(),
           item("退出 Kivo", Command::quit, ctrl("q")),
       }},
      {"文件",
       {
           item("新建…", Command::newFile, ctrl("n")),
           item("打开文件…", Command::chooseFile, ctrl("o")),
           item("打开文件夹…", Command::chooseFolder, ctrlShift("o")),
           recentSubmenu(),
           separator(),
           item("在文件管理器中显示", Command::revealInFinder, ctrlShift("r")),
           item("重新载入", Command::reload, ctrl("r")),
           separator(),
           item("编辑 / 完成", Command::edit, ctrl("e")),
           item("保存", Command::save, ctrl("s")),
           separator(),
           item("导入字体…", Command::importFont),
           separator(),
           item("打印…", Command::print, ctrl("p")),
           separator(),
           item("关闭标签页", Command::closeTab, ctrl("w")),
           item("关闭窗口", Command::closeWindow, ctrlShift("w")),
       }},
      {"编辑",
       {
           item("拷贝", Command::copy, ctrl("c")),
           item("粘贴", Command::paste, ctrl("v")),
           item("全选", Command::selectAll, ctrl("a")),
           item("撤销", Command::undo, ctrl("z")),
           item("重做", Command::redo, ctrlShift("z")),
           item("剪切", Command::cut, ctrl("x")),
           separator(),
           item("在本文中查找…", Command::search, ctrl("f")),
           item("查找下一个", Command::findNext, ctrl("g")),
           item("查找上一个", Command::findPrev, ctrlShift("g")),
           item("在所有文件中搜索…", Command::searchAll, ctrlShift("f")),
           alternative("在所有文件中搜索…", Command::searchAll, ctrl("k")),
       }},
      {"显示",
       {
           item("主页", Command::files, ctrl("1")),
           item("本页目录", Command::toc, ctrl("2")),
           separator(),
           item("返回", Command::back, ctrl("[")),
           separator(),
           item("上一篇", Command::prev, ctrlAlt("[")),
           item("下一篇", Command::next, ctrlAlt("]")),
           separator(),
           item("切换主题", Command::theme, ctrlShift("t")),
           item("切换版式(居中 / 铺满)", Command::width, ctrlShift("l")),
           separator(),
           item("放大字号", Command::fontBigger, ctrl("+")),
           alternative("放大字号", Command::fontBigger, ctrl("=")),
           item("缩小字号", Command::fontSmaller, ctrl("-")),
           item("实际大小", Command::fontReset, ctrl("0")),
           separator(),
           item("进入全屏幕", Command::fullScreen, {"F11"}),
       }},
      {"窗口",
       {
           item("最小化", Command::minimise, ctrl("m")),
           item("缩放", Command::zoom),
           separator(),
           // One window: bringing all to the front raises it.
           item("前置全部窗口", Command::bringAllToFront),
       }},
  };
}

// For /x/a.md and /y/b.md the result has four items: a.md, b.md, a separator and the clearing
// item. The order of the input is kept.
std::vector<MenuItem> recentMenu(const std::vector<std::string>& recent) {
  std::vector<MenuItem> items;
  for (const auto& path : recent) {
    MenuItem document = item(std::string(lastComponent(path)), Command::openRecent);
    // The title shows only the file name, so two documents called a.md in different folders look
    // alike; the full path stored here tells them apart.
    document.path = path;
    items.push_back(std::move(document));
  }
  // This test has to come before the separator is added, because afterwards the list is no longer
  // empty.
  if (items.empty()) return {item("清除菜单", std::nullopt)};
  items.push_back(separator());
  items.push_back(item("清除菜单", Command::clearRecent));
  return items;
}

}  // namespace kivo
