// The real app's menus under Xvfb: their shortcuts reach the page while its editor has the focus
// (the editor binds some of the same keys), the recent-documents submenu reopens an earlier
// folder, a font chosen in the font panel, from the menu or from the page's own font input,
// lands where the engine lists it, and revealing falls back to opening the folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <functional>

#include "engine/tests/harness.h"
#include "window_harness.h"
#include "window_keyboard.h"
#include "window_steps.h"

namespace kivo::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Presses a key that opens a menu, or moves to another, and waits until that menu shows.
bool openMenu(const std::string& key) {
  const auto before = shownWindows();
  pressKeys({key});
  return waitFor([&] { return shownWindows() != before; }, std::chrono::seconds(20));
}

// F10 opens the menu bar at its first menu; Right moves to "文件", whose items Down then walks
// (from none selected) in the order of the menu, separators skipped.
bool walkFileMenu(int downs) {
  if (!openMenu("F10") || !openMenu("Right")) return false;
  for (int i = 0; i < downs; ++i) pressKeys({"Down"});
  return true;
}
const std::string kFontPanel = "选择字体文件(.ttf / .otf / .woff / .woff2)";
bool fontPanelShows(const AppRun& app) {
  const auto titles = app.windowTitles();
  return std::find(titles.begin(), titles.end(), kFontPanel) != titles.end();
}
constexpr int kRecentItem = 4;      // "打开最近使用"
constexpr int kImportFontItem = 9;  // "导入字体…"

TEST(WindowMenus, ShortcutsReachThePageWhileItsEditorHasTheFocus) {
  AppRun app;
  fs::path root = app.dir() / "docs";
  write(root / "a.txt", "first\n");
  write(root / "b.txt", "second\n");
  ASSERT_TRUE(startShowing(app, root / "a.txt", "a.txt"))
      << joined(app.state()) << app.errorOutput();
  // "下一篇", with Alt, then an edit of the next document.
  pressKeys({"Control_L", "Alt_L", "bracketright"});
  ASSERT_TRUE(waitFor([&] { return app.windowTitle() == "b.txt — Kivo"; })) << joined(app.state());
  ASSERT_TRUE(startEditing(app, "q")) << joined(app.state());

  // The page keeps its preferences with the engine.
  const fs::path prefs = app.dir() / "home/Library/Application Support/tavlen/prefs.json";
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::function<bool()> done;
  };
  const Case cases[] = {
      {"切换版式",
       {"Control_L", "Shift_L", "l"},
       [&] { return read(prefs).find(R"("width": "full")") != std::string::npos; }},
      {"放大字号, its hidden second key",
       {"Control_L", "equal"},
       [&] { return read(prefs).find(R"("fontSize")") != std::string::npos; }},
      // The editor itself takes this key to indent less; it leaves the editor last.
      {"返回",
       {"Control_L", "bracketleft"},
       [&] { return app.windowTitle().find("a.txt — Kivo") != std::string::npos; }},
  };
  for (const auto& c : cases) {
    pressKeys(c.keys);
    EXPECT_TRUE(waitFor(c.done, std::chrono::seconds(20))) << c.name << "\n"
                                                           << read(prefs) << "\n"
                                                           << app.windowTitle();
  }
  EXPECT_EQ(app.stop(SIGKILL), -1);
}

TEST(WindowMenus, RecentSubmenuReopensAnEarlierFolder) {
  AppRun app;
  fs::path first = app.dir() / "first";
  fs::path second = app.dir() / "second";
  write(first / "one.md", "# one\n");
  write(second / "two.md", "# two\n");
  ASSERT_TRUE(startShowing(app, first, "one.md")) << joined(app.state()) << app.errorOutput();
  ASSERT_EQ(app.stop(SIGTERM), 0);
  EXPECT_THAT(read(app.dir() / "home/.local/share/recently-used.xbel"),
              HasSubstr("file://" + first.string() + "\""));

  ASSERT_TRUE(startShowing(app, second, "two.md")) << joined(app.state()) << app.errorOutput();
  // The submenu opens with its first item, the newest, selected: the second is the first folder.
  ASSERT_TRUE(walkFileMenu(kRecentItem));
  ASSERT_TRUE(openMenu("Right"));
  pressKeys({"Down"});
  pressKeys({"Return"});
  ASSERT_TRUE(waitFor([&] { return app.windowTitle() == "one.md — Kivo"; }))
      << joined(app.state()) << app.errorOutput();
  ASSERT_EQ(app.engines().size(), 1u);
  EXPECT_EQ(commandLine(app.engines()[0]).at(1), first.string());
  EXPECT_EQ(app.stop(SIGTERM), 0);
}

TEST(WindowMenus, FontImportedThroughThePanelIsListedByTheEngine) {
  AppRun app;
  fs::path root = app.dir() / "docs";
  write(root / "a.md", "# a\n");
  // Brackets, which the engine's own upload would replace, stay as they are.
  const fs::path font = app.dir() / "fonts to add/My[Font].ttf";
  write(font, "not checked by the copy");
  ASSERT_TRUE(startShowing(app, root, "a.md")) << joined(app.state()) << app.errorOutput();

  // Under load the panel once never got the font within a minute, and how is not known: the walk
  // may have ended at another item, or the panel closed without the font. So whatever opened
  // instead is closed, and the panel opened again.
  const auto openPanel = [&] {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (walkFileMenu(kImportFontItem)) {
        pressKeys({"Return"});
        if (waitFor([&] { return fontPanelShows(app); }, std::chrono::seconds(10))) return true;
      }
      for (int i = 0; i < 3; ++i) pressKeys({"Escape"});
    }
    return false;
  };
  ASSERT_TRUE(openPanel()) << joined(app.windowTitles());
  // The panel takes the keyboard once the user clicks it. Ctrl+L opens its location field, or
  // selects what it holds, and the path typed there replaces it; the panel may still be filling
  // the field in, so the steps repeat until the font has been imported.
  const fs::path copied = app.dir() / "home/Library/Application Support/tavlen/fonts/My[Font].ttf";
  ASSERT_TRUE(waitFor([&] {
    if (!fontPanelShows(app) && !openPanel()) return false;
    app.focus(kFontPanel);
    app.control('l');
    app.type(font.string() + "\n");
    return waitFor([&] { return read(copied) == "not checked by the copy"; },
                   std::chrono::seconds(3));
  })) << joined(app.state())
      << joined(app.windowTitles()) << app.errorOutput();
  tavlen::harness::httpReply fonts =
      tavlen::harness::httpRequest(enginePort(app), "GET", "/api/fonts", "", {});
  EXPECT_EQ(fonts.status, 200);
  EXPECT_THAT(fonts.body, HasSubstr("\"My[Font].ttf\""));
  EXPECT_EQ(app.stop(SIGTERM), 0);
}

TEST(WindowMenus, ThePagesFontInputOpensTheFontPanelAndGetsTheChosenFont) {
  // The page reads a font before it uploads it: this one has to be real.
  const fs::path font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!fs::exists(font)) GTEST_SKIP() << "no " << font;
  AppRun app;
  fs::path root = app.dir() / "docs";
  write(root / "a.md", "# a\n");
  ASSERT_TRUE(startShowing(app, root, "a.md")) << joined(app.state()) << app.errorOutput();

  // "设置…", then the settings' "添加字体…" button, a file input of the page.
  pressKeys({"Control_L", "comma"});
  const auto panelShows = [&] { return fontPanelShows(app); };
  const auto openPanel = [&] {
    return waitFor([&] {
      app.click(-313, 375);
      return waitFor(panelShows, std::chrono::seconds(2));
    });
  };
  ASSERT_TRUE(openPanel()) << joined(app.state());
  const auto fonts = [&] {
    return tavlen::harness::httpRequest(enginePort(app), "GET", "/api/fonts", "", {}).body;
  };
  // Keys typed before the panel takes them may choose another entry of its list, which the page
  // refuses (the panel then closes): the panel opens again, and the path is typed again.
  ASSERT_TRUE(waitFor([&] {
    if (!panelShows() && !openPanel()) return false;
    app.focus(kFontPanel);
    app.control('l');
    app.type(font.string() + "\n");
    return waitFor([&] { return fonts().find("DejaVuSans") != std::string::npos; },
                   std::chrono::seconds(3));
  })) << joined(app.state())
      << joined(app.windowTitles()) << fonts();
  EXPECT_EQ(app.stop(SIGTERM), 0);
}

// Without a session bus there is no file manager to ask: the shown document's folder opens.
TEST(WindowMenus, RevealWithoutAFileManagerOpensTheDocumentsFolder) {
  AppRun app;
  FakeOpener opener(app.dir() / "bin");
  fs::path root = app.dir() / "docs";
  write(root / "sub/b.md", "# b\n");
  ASSERT_TRUE(startShowing(app, root / "sub/b.md", "b.md"))
      << joined(app.state()) << app.errorOutput();
  pressKeys({"Control_L", "Shift_L", "r"});
  ASSERT_TRUE(waitFor([&] { return !opener.opened().empty(); })) << joined(app.state());
  EXPECT_THAT(opener.opened(), ElementsAre((root / "sub").string()));
  EXPECT_EQ(app.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace kivo::testing
