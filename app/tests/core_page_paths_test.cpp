/*
 * Plays the same path spellings through the page's messages, a followed raw link and the
 * current-document answer, then reads the fake workspace to see what was revealed or opened. The
 * fixture launches with /r as the root and keeps a real file in the sibling /rx, so a refusal
 * there cannot come from a missing file. Lists in the fake grow across steps, so the table test
 * empties them after each check.
 */
#include <utility>

#include "core/json_text.h"
#include "core_fixture.h"

namespace kivo::testing {
namespace {

// Every path the page names reaches the desktop only inside the served root: the "reveal" and
// "openExternal" messages, raw links, and the page's answer about its current document.
class PagePaths : public CoreTest {
 protected:
  void SetUp() override {
    platform.filesFake.addDirectory("/r/sub");
    platform.filesFake.addFile("/r/sub/x.md");
    platform.filesFake.addFile("/rx/x.md");
    app.launched({"Kivo", "/r"});
    engineWritesURL();
  }

  // The page's answer to the current-document query for the file manager.
  void pageShows(const ScriptResult& answer) {
    // The command only asks the page. The fake stores the reply callback, and calling it here
    // plays the page's answer, which is when the reveal happens.
    app.dispatch(Command::revealInFinder);
    EXPECT_EQ(platform.webViewFake.scripts.back(), "window.tavlen && window.tavlen.current()");
    platform.webViewFake.replies.back()(answer);
  }

  // Returns the recorded entries and leaves the list empty, so one case's results can't leak into
  // the next.
  std::vector<std::string> take(std::vector<std::string>& list) { return std::exchange(list, {}); }
};

TEST_F(PagePaths, ConfinedToTheRoot) {
  struct Case {
    std::string relative;
    std::optional<std::string> inside;  // the standardised path, none when it leaves the root
  };
  // The last case gives its length, 8 + 1 + 13 = 22 bytes, because a string built from the bare
  // literal would end at the NUL and test the harmless sub/x.md instead.
  const Case cases[] = {
      {"sub/x.md", "/r/sub/x.md"},
      {"sub/./x.md", "/r/sub/x.md"},
      {"sub/../sub/x.md", "/r/sub/x.md"},
      {"sub//x.md", "/r/sub/x.md"},
      {"/sub/x.md", "/r/sub/x.md"},  // a leading slash stays below the root
      {"../r/sub/x.md", "/r/sub/x.md"},
      {"../rx/x.md", std::nullopt},  // a sibling whose name begins with the root's
      {"..", std::nullopt},
      {"sub/../../etc/passwd", std::nullopt},
      {std::string("sub/x.md\0/../../../etc", 22), std::nullopt},
  };
  auto& workspace = platform.workspaceFake;
  for (const auto& c : cases) {
    const std::string json = jsString(c.relative);
    app.scriptMessage(R"({"type":"reveal","path":)" + json + "}");
    app.scriptMessage(R"({"type":"openExternal","path":)" + json + "}");
    std::string encoded;
    // Every byte is escaped, so slashes, dots and the NUL reach the app only through decoding: "/"
    // is 0x2F and becomes %2F. The cast keeps a byte above 0x7F from giving a negative index after
    // the shift.
    for (const char ch : c.relative) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      encoded += {'%', kHex[static_cast<unsigned char>(ch) >> 4], kHex[ch & 0xF]};
    }
    app.navigationRequested({"http://127.0.0.1:8642/raw?path=" + encoded,
                             NavigationKind::linkActivated, NavigationFrame::sub, true});
    const auto inside = c.inside ? std::vector{*c.inside} : std::vector<std::string>();
    // The reveal message shows nothing for a path outside the root; it does not fall back to the
    // root.
    EXPECT_EQ(take(workspace.revealed), inside) << json;
    // Two equal entries are expected, one from openExternal and one from the raw link.
    EXPECT_EQ(take(workspace.openedPaths),
              (c.inside ? std::vector{*c.inside, *c.inside} : std::vector<std::string>()))
        << json;
    EXPECT_TRUE(workspace.openedURLs.empty()) << json;

    pageShows({true, json});
    // Unlike the message, the menu command always shows something: an answer outside the root
    // reveals /r itself.
    EXPECT_EQ(take(workspace.revealed), std::vector{c.inside.value_or("/r")}) << json;
  }
}

TEST_F(PagePaths, RevealShowsTheRootForWhatIsGoneOrUnnamed) {
  app.scriptMessage(R"({"type":"reveal","path":"sub/deleted.md"})");
  for (const ScriptResult& answer :
       {ScriptResult{true, R"("")"}, ScriptResult{true, "null"}, ScriptResult{true, ""},
        ScriptResult{true, "3"}, ScriptResult{false, ""}}) {
    pageShows(answer);
  }
  // One message for a file that is gone plus five answers that name no document make six reveals
  // of the root.
  EXPECT_EQ(platform.workspaceFake.revealed, std::vector<std::string>(6, "/r"));
}

TEST_F(CoreTest, WithoutARootNothingIsShownOrOpened) {
  app.launched({"Kivo"});
  app.scriptMessage(R"({"type":"reveal","path":"a.md"})");
  app.scriptMessage(R"({"type":"openExternal","path":"a.md"})");
  app.dispatch(Command::revealInFinder);
  app.navigationRequested({"http://127.0.0.1:8642/raw?path=a.md", NavigationKind::linkActivated,
                           NavigationFrame::main, true});
  EXPECT_TRUE(platform.workspaceFake.revealed.empty());
  EXPECT_TRUE(platform.workspaceFake.openedPaths.empty());
  // With no root the command doesn't even query the page, so no reply is waiting.
  EXPECT_TRUE(platform.webViewFake.replies.empty());
}

}  // namespace
}  // namespace kivo::testing
