/*
 * Checks the menu bar as data, then what its commands do. Menu items are flattened into rows and
 * compared with a written-out table. The later tests send commands through dispatch and look at
 * the fakes: many become a script for the page, others reach the web view, the window, a file
 * panel, an alert or the updater. Closing a tab waits for the page's answer, which may lead on to
 * closing the window and to the save. The recent documents menu is built from the workspace's list
 * when it opens.
 */
#include <map>
#include <set>

#include "core/menu_bar.h"
#include "core_fixture.h"

namespace kivo::testing {
namespace {

// An item as the tests write it: "-" for a separator, else the title, the shortcut
// ("Ctrl+Shift+W", "F11") and the command, with "hidden" for an alternative key.
struct Row {
  std::string title;
  std::string shortcut;
  // Empty for separators, for the recent submenu and for an item without a command, such as 隐藏其他.
  std::optional<Command> command;
  bool hidden = false;
  // EXPECT_EQ on vectors of rows needs this. A row holds no path, so a test that cares about one
  // looks at the item itself.
  bool operator==(const Row&) const = default;
};

// Writes the modifiers in the fixed order Ctrl, Alt, Shift, so equal shortcuts give equal text:
// ctrl, alt and the key [ become "Ctrl+Alt+[". Without a key the text is empty, whatever the
// modifiers say.
std::string shortcutText(const Shortcut& s) {
  if (s.key.empty()) return "";
  return std::string(s.ctrl ? "Ctrl+" : "") + (s.alt ? "Alt+" : "") + (s.shift ? "Shift+" : "") +
         s.key;
}

// Keeps separators and hidden items, so a comparison covers their places too. The recent submenu
// gets " >" after its title, which tells it from a plain item.
std::vector<Row> rows(const std::vector<MenuItem>& items) {
  std::vector<Row> out;
  for (const auto& item : items) {
    switch (item.kind) {
      case MenuItem::Kind::separator:
        out.push_back({"-", "", std::nullopt});
        break;
      case MenuItem::Kind::recentSubmenu:
        out.push_back({item.title + " >", "", std::nullopt});
        break;
      case MenuItem::Kind::command:
        out.push_back({item.title, shortcutText(item.shortcut), item.command, item.hidden});
        break;
    }
  }
  return out;
}

const Row kSeparator{"-", "", std::nullopt};

TEST(MenuBar, FiveMenusInOrder) {
  using C = Command;
  const std::vector<Menu> bar = menuBar();
  // Ends the test on a wrong count, because the loop below indexes order by the bar's size.
  ASSERT_EQ(bar.size(), 5u);
  const std::map<std::string, std::vector<Row>> expected = {
      {"Kivo",
       {{"关于 Kivo", "", C::about},
        {"检查更新…", "", C::checkForUpdates},
        kSeparator,
        {"设置…", "Ctrl+,", C::settings},
        kSeparator,
        {"隐藏 Kivo", "Ctrl+h", C::minimise},
        {"隐藏其他", "Ctrl+Alt+h", std::nullopt},
        kSeparator,
        {"退出 Kivo", "Ctrl+q", C::quit}}},
      {"文件",
       {{"新建…", "Ctrl+n", C::newFile},
        {"打开文件…", "Ctrl+o", C::chooseFile},
        {"打开文件夹…", "Ctrl+Shift+o", C::chooseFolder},
        {"打开最近使用 >", "", std::nullopt},
        kSeparator,
        {"在文件管理器中显示", "Ctrl+Shift+r", C::revealInFinder},
        {"重新载入", "Ctrl+r", C::reload},
        kSeparator,
        {"编辑 / 完成", "Ctrl+e", C::edit},
        {"保存", "Ctrl+s", C::save},
        kSeparator,
        {"导入字体…", "", C::importFont},
        kSeparator,
        {"打印…", "Ctrl+p", C::print},
        kSeparator,
        {"关闭标签页", "Ctrl+w", C::closeTab},
        {"关闭窗口", "Ctrl+Shift+w", C::closeWindow}}},
      {"编辑",
       {{"拷贝", "Ctrl+c", C::copy},
        {"粘贴", "Ctrl+v", C::paste},
        {"全选", "Ctrl+a", C::selectAll},
        {"撤销", "Ctrl+z", C::undo},
        {"重做", "Ctrl+Shift+z", C::redo},
        {"剪切", "Ctrl+x", C::cut},
        kSeparator,
        {"在本文中查找…", "Ctrl+f", C::search},
        {"查找下一个", "Ctrl+g", C::findNext},
        {"查找上一个", "Ctrl+Shift+g", C::findPrev},
        {"在所有文件中搜索…", "Ctrl+Shift+f", C::searchAll},
        {"在所有文件中搜索…", "Ctrl+k", C::searchAll, true}}},
      {"显示",
       {{"主页", "Ctrl+1", C::files},
        {"本页目录", "Ctrl+2", C::toc},
        kSeparator,
        {"返回", "Ctrl+[", C::back},
        kSeparator,
        {"上一篇", "Ctrl+Alt+[", C::prev},
        {"下一篇", "Ctrl+Alt+]", C::next},
        kSeparator,
        {"切换主题", "Ctrl+Shift+t", C::theme},
        {"切换版式(居中 / 铺满)", "Ctrl+Shift+l", C::width},
        kSeparator,
        {"放大字号", "Ctrl++", C::fontBigger},
        {"放大字号", "Ctrl+=", C::fontBigger, true},
        {"缩小字号", "Ctrl+-", C::fontSmaller},
        {"实际大小", "Ctrl+0", C::fontReset},
        kSeparator,
        {"进入全屏幕", "F11", C::fullScreen}}},
      {"窗口",
       {{"最小化", "Ctrl+m", C::minimise},
        {"缩放", "", C::zoom},
        kSeparator,
        {"前置全部窗口", "", C::bringAllToFront}}},
  };
  // The map sorts by title and can't hold the order of the bar, so this list does.
  const std::vector<std::string> order = {"Kivo", "文件", "编辑", "显示", "窗口"};
  for (std::size_t i = 0; i < bar.size(); ++i) {
    EXPECT_EQ(bar[i].title, order[i]);
    EXPECT_EQ(rows(bar[i].items), expected.at(order[i])) << order[i];
  }
}

// Hidden alternatives count as well, so Ctrl+k and Ctrl+= must be free too. One command may have
// several keys, as minimise has Ctrl+h and Ctrl+m, but one key may not serve two items.
TEST(MenuBar, NoShortcutIsTakenTwice) {
  std::set<std::string> taken;
  for (const auto& menu : menuBar()) {
    for (const auto& item : menu.items) {
      const std::string key = shortcutText(item.shortcut);
      if (key.empty()) continue;
      // insert reports false when the text is already in the set; the message then names the
      // second item that uses it.
      EXPECT_TRUE(taken.insert(key).second) << key << " (" << item.title << ")";
    }
  }
}

using Menus = CoreTest;

TEST_F(Menus, ForwardingCommandsCallThePage) {
  // The "window.tavlen &&" guard makes a script do nothing on a page without that object, where a
  // plain call would throw.
  const std::pair<Command, const char*> table[] = {
      {Command::search, "window.tavlen && window.tavlen.find()"},
      {Command::searchAll, "window.tavlen && window.tavlen.searchAll()"},
      {Command::findNext, "window.tavlen && window.tavlen.findNext()"},
      {Command::findPrev, "window.tavlen && window.tavlen.findPrev()"},
      {Command::files, "window.tavlen && window.tavlen.files()"},
      {Command::toc, "window.tavlen && window.tavlen.toc()"},
      {Command::prev, "window.tavlen && window.tavlen.prev()"},
      {Command::next, "window.tavlen && window.tavlen.next()"},
      {Command::theme, "window.tavlen && window.tavlen.theme()"},
      {Command::width, "window.tavlen && window.tavlen.width()"},
      {Command::settings, "window.tavlen && window.tavlen.settings()"},
      {Command::back, "window.tavlen && window.tavlen.back()"},
      {Command::fontBigger, "window.tavlen && window.tavlen.fs(1)"},
      {Command::fontSmaller, "window.tavlen && window.tavlen.fs(-1)"},
      {Command::fontReset, "window.tavlen && window.tavlen.fs(0)"},
      {Command::reload, "window.tavlen && window.tavlen.reload()"},
      {Command::newFile, "window.tavlen && window.tavlen.newFile()"},
      {Command::edit, "window.tavlen && window.tavlen.edit()"},
      {Command::save, "window.tavlen && window.tavlen.save()"},
  };
  for (const auto& [command, script] : table) {
    platform.webViewFake.scripts.clear();
    app.dispatch(command);
    EXPECT_EQ(platform.webViewFake.scripts, std::vector<std::string>{script}) << script;
    EXPECT_TRUE(platform.webViewFake.replies.empty()) << script;  // nothing waits for them
  }
}

TEST_F(Menus, StandardCommandsReachTheWebViewAndTheWindow) {
  app.launched({"Kivo"});
  // Emptied so that indexes 0 to 2 further down belong to the panels this test opens.
  platform.workspaceFake.panels.clear();
  for (const auto command : {Command::copy, Command::paste, Command::selectAll, Command::undo,
                             Command::redo, Command::cut}) {
    app.dispatch(command);
  }
  EXPECT_EQ(platform.webViewFake.edits,
            (std::vector<EditCommand>{EditCommand::copy, EditCommand::paste, EditCommand::selectAll,
                                      EditCommand::undo, EditCommand::redo, EditCommand::cut}));

  // A reference, so the counts read below are those after the commands.
  const FakeWindow& window = platform.windowFake;
  for (const auto command : {Command::fullScreen, Command::minimise, Command::zoom,
                             Command::bringAllToFront, Command::closeWindow}) {
    app.dispatch(command);
  }
  EXPECT_EQ(window.fullScreenToggles, 1);
  EXPECT_EQ(window.minimises, 1);
  EXPECT_EQ(window.zooms, 1);
  EXPECT_EQ(window.shows, 2);   // built once, brought to the front once
  EXPECT_EQ(window.closes, 1);  // the close goes through the window, as its button does

  app.dispatch(Command::about);
  EXPECT_EQ(platform.alertsFake.abouts, std::vector<std::string>{"Kivo 1.2.0 (42)"});
  app.dispatch(Command::checkForUpdates);
  EXPECT_EQ(updates.calls.back(), "check:user");
  app.dispatch(Command::print);
  EXPECT_EQ(platform.webViewFake.prints, (std::vector<PrintMargins>{{36, 36, 40, 40}}));

  app.dispatch(Command::chooseFile);
  app.dispatch(Command::chooseFolder);
  app.dispatch(Command::importFont);
  ASSERT_EQ(platform.workspaceFake.panels.size(), 3u);
  EXPECT_EQ(platform.workspaceFake.panels[0].message, "选择要阅读的文件");
  EXPECT_EQ(platform.workspaceFake.panels[1].message, "选择一个文件夹");
  EXPECT_EQ(platform.workspaceFake.panels[2].message, "选择字体文件(.ttf / .otf / .woff / .woff2)");
  EXPECT_TRUE(platform.workspaceFake.panels[2].multiple);

  app.dispatch(Command::openRecent);  // an item without its document does nothing
  // No onClose handler is set, so closeWindow above did not end the app and the one exit comes
  // from this quit.
  app.dispatch(Command::quit);
  EXPECT_EQ(platform.exits, 1);
}

TEST_F(Menus, CloseTabClosesTheWindowWhenThePageClosedNoTab) {
  struct Case {
    ScriptResult result;
    int closes;
  };
  // Just the JSON text true says that a tab was closed. A failed script, an empty result, 1 or
  // "yes" closes the window, so a page that can't answer doesn't keep it open.
  const Case cases[] = {
      {{true, "true"}, 0},    {{true, "false"}, 1}, {{true, "1"}, 1},
      {{true, "\"yes\""}, 1}, {{true, ""}, 1},      {{false, ""}, 1},
  };
  for (const auto& c : cases) {
    // The rows share one app, which goes on because the fake window has no onClose here, so the
    // count starts afresh for each.
    platform.windowFake.closes = 0;
    app.dispatch(Command::closeTab);
    EXPECT_EQ(platform.webViewFake.scripts.back(),
              "window.tavlen ? window.tavlen.closeTab() : false");
    platform.webViewFake.replies.back()(c.result);
    EXPECT_EQ(platform.windowFake.closes, c.closes) << c.result.json;
  }
}

TEST_F(Menus, CloseTabWithUnsavedEditsSavesBeforeTheWindowCloses) {
  app.launched({"Kivo", "/r"});
  // This links the chain: the answer false closes the window, onClose calls closeRequested, and
  // the edited mark leads to the save script, whose reply is then the last one stored.
  platform.windowFake.onClose = [this] { app.closeRequested(); };
  platform.windowFake.edited = true;
  app.dispatch(Command::closeTab);
  // Copied, because growing the vector could destroy the callable while it runs.
  const ScriptReply closeTab = platform.webViewFake.replies.back();  // answering adds the save's
  closeTab({true, "false"});
  EXPECT_EQ(platform.webViewFake.scripts.back(),
            "return window.tavlen ? await window.tavlen.save() : true");
  EXPECT_EQ(platform.exits, 0);
  platform.webViewFake.replies.back()({true, "true"});
  EXPECT_EQ(platform.exits, 1);
}

TEST_F(Menus, RecentDocumentsSubmenu) {
  const std::vector<Row> empty = {{"清除菜单", "", std::nullopt}};
  // With no documents the clear item stays, but without a command and without a separator above
  // it.
  EXPECT_EQ(rows(app.recentMenuOpening()), empty);

  // Titles are the last part of each path, so /r shows as r. A file that no longer exists is still
  // listed and is reported when chosen.
  platform.workspaceFake.recent = {"/r/a.md", "/r", "/gone/b.pdf"};
  const std::vector<MenuItem> items = app.recentMenuOpening();
  const std::vector<Row> expected = {{"a.md", "", Command::openRecent},
                                     {"r", "", Command::openRecent},
                                     {"b.pdf", "", Command::openRecent},
                                     kSeparator,
                                     {"清除菜单", "", Command::clearRecent}};
  EXPECT_EQ(rows(items), expected);
  EXPECT_EQ(items[0].path, "/r/a.md");
  EXPECT_EQ(items[2].path, "/gone/b.pdf");

  // The item's path is passed on, as the title b.pdf would not say which folder is meant.
  app.recentChosen(items[2].path);
  EXPECT_EQ(alertTexts(), std::vector<std::string>{"找不到:/gone/b.pdf"});
  // A chosen document is loaded like one opened by path: its folder becomes the root, and it is
  // entered in the recent list again.
  app.recentChosen(items[0].path);
  EXPECT_EQ(app.engine().rootPath(), "/r");
  EXPECT_EQ(platform.workspaceFake.recent.back(), "/r/a.md");

  app.dispatch(Command::clearRecent);
  EXPECT_TRUE(platform.workspaceFake.recent.empty());
  EXPECT_EQ(platform.settingsFake.texts["lastPath"], "/r/a.md");  // the next launch reopens it
}

}  // namespace
}  // namespace kivo::testing
