/*
 * Checks how font files get into the engine's font folder. A font arrives through the import
 * command's panel or by loading its path; the core makes the folder, copies the file under its own
 * name and then tells the page to reload its fonts. A failed step shows an alert and runs no
 * reload script.
 */
#include "core/font_import.h"
#include "core_fixture.h"

namespace kivo::testing {
namespace {

const std::string kFonts = "/home/u/Library/Application Support/tavlen/fonts/";

// The literal must be a finished script string, quotes and escapes included, since it is pasted in
// unchanged.
std::string reloadScript(const std::string& literal) {
  return "window.tavlen && window.tavlen.reloadFonts(" + literal + ")";
}

class FontImport : public CoreTest {
 protected:
  void SetUp() override {
    app.launched({"Kivo", "/r"});
    engineWritesURL();
    platform.webViewFake.scripts.clear();
  }

  // The import command's panel, answered with `chosen`.
  void importThroughThePanel(const std::vector<std::string>& chosen) {
    app.dispatch(Command::importFont);
    const OpenPanelSpec& panel = platform.workspaceFake.panels.back();
    EXPECT_EQ(panel.message, "选择字体文件(.ttf / .otf / .woff / .woff2)");
    EXPECT_EQ(panel.extensions, (std::vector<std::string>{"ttf", "otf", "woff", "woff2"}));
    EXPECT_TRUE(panel.multiple);
    EXPECT_FALSE(panel.folders);
    EXPECT_EQ(panel.style, AlertStyle::sheet);
    platform.workspaceFake.panelReplies.back()(chosen);
  }
};

TEST(FontDirectory, IsTheEnginesFolder) {
  EXPECT_EQ(fontDirectory("/home/u"), "/home/u/Library/Application Support/tavlen/fonts");
  // A slash at the end of the home path must not be doubled.
  EXPECT_EQ(fontDirectory("/home/u/"), "/home/u/Library/Application Support/tavlen/fonts");
}

TEST_F(FontImport, EachChosenFileIsImportedOnItsOwn) {
  platform.filesFake.addFile("/f/a.ttf", "A");
  platform.filesFake.addFile("/f/[Bold] \"c\" (1).woff2", "C");
  // The missing file stands in the middle to show that a failure doesn't stop the files after it:
  // two copies, two reloads, one alert.
  importThroughThePanel({"/f/a.ttf", "/f/missing.otf", "/f/[Bold] \"c\" (1).woff2"});
  EXPECT_EQ(platform.filesFake.contents[kFonts + "a.ttf"], "A");
  EXPECT_EQ(platform.filesFake.contents[kFonts + "[Bold] \"c\" (1).woff2"], "C");  // unchanged
  EXPECT_EQ(platform.webViewFake.scripts,
            (std::vector<std::string>{reloadScript(R"("a.ttf")"),
                                      reloadScript(R"("[Bold] \"c\" (1).woff2")")}));
  EXPECT_EQ(alertTexts(), std::vector<std::string>{"导入字体失败:No such file or directory"});

  importThroughThePanel({});  // cancelled
  EXPECT_EQ(platform.webViewFake.scripts.size(), 2u);
}

TEST_F(FontImport, ASecondImportReplacesAndAFailedOneKeepsTheOld) {
  platform.filesFake.addFile(kFonts + "a.ttf", "old");
  platform.filesFake.addFile("/f/a.ttf", "new");
  // Loading a font's path leads to the same import as the panel.
  app.load("/f/a.ttf");
  EXPECT_EQ(platform.filesFake.contents[kFonts + "a.ttf"], "new");

  platform.filesFake.contents.erase("/f/a.ttf");  // unreadable now
  // The copy in the folder must survive this, so an import may not give up the old font before the
  // new one can be read.
  app.load("/f/a.ttf");
  EXPECT_EQ(platform.filesFake.contents[kFonts + "a.ttf"], "new");
  EXPECT_EQ(platform.webViewFake.scripts.size(), 1u);  // the page reloads only after a copy
}

TEST_F(FontImport, AFolderThatCannotBeMadeIsReported) {
  platform.filesFake.addFile("/f/a.otf", "A");
  platform.filesFake.directoryError = "Permission denied";
  importThroughThePanel({"/f/a.otf"});
  EXPECT_EQ(alertTexts(), std::vector<std::string>{"导入字体失败:Permission denied"});
  EXPECT_EQ(platform.alertsFake.shown[0].title, "Kivo");
  EXPECT_TRUE(platform.webViewFake.scripts.empty());
}

}  // namespace
}  // namespace kivo::testing
