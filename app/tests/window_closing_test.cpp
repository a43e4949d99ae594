// The real app closing its window with unsaved edits under Xvfb: the page saves first and the
// app quits once that succeeded; a save that fails keeps the window, and the app, running.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include "window_harness.h"
#include "window_keyboard.h"
#include "window_steps.h"

namespace kivo::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// "关闭窗口" in the File menu, the same request as the window's close button.
const std::vector<std::string> kCloseWindow = {"Control_L", "Shift_L", "w"};

// The app showing a text document with an unsaved edit.
class WindowClosing : public ::testing::Test {
 protected:
  void SetUp() override {
    write(file_, "text to edit\n");
    ASSERT_TRUE(startShowing(app_, file_, "edit.txt"))
        << joined(app_.state()) << app_.errorOutput();
    ASSERT_TRUE(startEditing(app_, "q")) << joined(app_.state());
  }

  AppRun app_;
  const fs::path file_ = app_.dir() / "docs/edit.txt";
};

TEST_F(WindowClosing, UnsavedEditsAreSavedBeforeTheWindowClosesAndTheAppQuits) {
  pressKeys(kCloseWindow);
  EXPECT_EQ(app_.waitExit(std::chrono::seconds(60)), 0) << joined(app_.state());
  EXPECT_THAT(read(file_), HasSubstr("q"));
  EXPECT_THAT(read(file_), HasSubstr("text to edit"));
}

TEST_F(WindowClosing, AFailedSaveKeepsTheWindowOpen) {
  // Another program has made the file too large to edit, and the engine refuses to save it.
  // (For a file that is gone the page asks first whether to create it again.)
  write(file_, std::string(9 << 20, 'z'));
  pressKeys(kCloseWindow);
  ASSERT_TRUE(waitFor([&] { return app_.has("alert", "保存失败,窗口没有关闭。"); }))
      << joined(app_.state());
  EXPECT_EQ(kill(app_.pid(), 0), 0) << "the app quit";
  EXPECT_THAT(app_.windowTitle(), HasSubstr("edit.txt — Kivo"));
  EXPECT_EQ(fs::file_size(file_), 9u << 20);
  // Quitting would ask the page to save again, and fail again.
  EXPECT_EQ(app_.stop(SIGKILL), -1);
}

}  // namespace
}  // namespace kivo::testing
