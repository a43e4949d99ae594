/*
 * Runs SettingsFile against real files in a fresh temporary folder for each test. A second
 * SettingsFile on the same path plays the part of a restart, and reading the raw file shows what
 * was written and what was left alone.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/settings_file.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

// Only the temporary folder exists at first; the Kivo folder inside it doesn't, so a first write
// has to create it.
class SettingsFileTest : public ::testing::Test {
 protected:
  SettingsFileTest() {
    std::string pattern = (fs::temp_directory_path() / "kivo-settings-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so it needs a writable buffer, and the pointer it
    // returns is copied into dir_ before the buffer goes away.
    dir_ = ::mkdtemp(pattern.data());
    path_ = (dir_ / "Kivo" / "settings.json").string();
  }
  ~SettingsFileTest() override {
    std::error_code ignored;
    // The overload with an error code doesn't throw on file errors; an exception leaving a
    // destructor would end the program.
    fs::remove_all(dir_, ignored);
  }
  void writeFile(const std::string& content) {
    fs::create_directories(fs::path(path_).parent_path());
    // The stream is a temporary, so the file is closed, and its content written, by the end of
    // this statement.
    std::ofstream(path_, std::ios::binary) << content;
  }
  std::string readFile() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream text;
    // An empty file sets the fail bit on the stream here, but str() still returns the empty
    // string.
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir_;
  std::string path_;
};

TEST(SettingsFilePath, FollowsXdgConfigHome) {
  EXPECT_EQ(settingsFilePath("/x/config", "/home/u"), "/x/config/Kivo/settings.json");
  EXPECT_EQ(settingsFilePath(nullptr, "/home/u"), "/home/u/.config/Kivo/settings.json");
  EXPECT_EQ(settingsFilePath("", "/home/u"), "/home/u/.config/Kivo/settings.json");
  // A relative value is ignored like an unset or empty one.
  EXPECT_EQ(settingsFilePath("relative", "/home/u"), "/home/u/.config/Kivo/settings.json");
}

TEST_F(SettingsFileTest, ValuesSurviveARestart) {
  {
    SettingsFile settings(path_);
    EXPECT_EQ(settings.text("lastPath"), std::nullopt);
    settings.setText("lastPath", "/r/读我.md");
    settings.setBoolean("autoUpdate", false);
    // A negative position is valid; only the size has to be positive.
    settings.setFrame("tavlen-main", {-5, 30, 1180, 848});
  }
  SettingsFile settings(path_);
  EXPECT_EQ(settings.text("lastPath"), "/r/读我.md");
  EXPECT_EQ(settings.boolean("autoUpdate"), false);
  EXPECT_EQ(settings.frame("tavlen-main"), (Rect{-5, 30, 1180, 848}));
  EXPECT_EQ(settings.text("autoUpdate"), std::nullopt);  // another type reads as none
  EXPECT_EQ(settings.boolean("lastPath"), std::nullopt);
  struct stat info {};
  ASSERT_EQ(::stat(path_.c_str(), &info), 0);
  // The mask drops the file type bits. What remains must be read and write for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  for (const auto& entry : fs::directory_iterator(fs::path(path_).parent_path())) {
    EXPECT_EQ(entry.path().filename(), "settings.json");  // no temporary file left behind
  }
}

TEST_F(SettingsFileTest, UnreadableContentMeansNoSettingsAndIsKeptUntilAChange) {
  // Some of these aren't JSON, others are valid JSON but not an object; both count as no settings.
  const std::string contents[] = {"garbage{", "[\"lastPath\",\"/r\"]",     "", "\"text\"",
                                  "null",     std::string("\xFF\xFE{}", 4)};
  for (const auto& content : contents) {
    writeFile(content);
    {
      SettingsFile settings(path_);
      EXPECT_EQ(settings.text("lastPath"), std::nullopt) << content;
      EXPECT_EQ(settings.frame("tavlen-main"), std::nullopt) << content;
    }
    // Opening and reading must not rewrite the file. Only the setText below may replace the
    // unreadable content.
    EXPECT_EQ(readFile(), content);
    SettingsFile settings(path_);
    settings.setText("lastPath", "/r");
    EXPECT_EQ(SettingsFile(path_).text("lastPath"), "/r") << content;
  }
}

TEST_F(SettingsFileTest, KeepsOtherMembersAndWritesOnlyRealChanges) {
  writeFile(R"({"lastPath":"/r","other":{"kept":[1,2]},"tavlen-main":{"x":1,"y":2}})");
  SettingsFile settings(path_);
  EXPECT_EQ(settings.frame("tavlen-main"), std::nullopt);  // incomplete
  // The value is already stored, so the file must keep its exact text.
  settings.setText("lastPath", "/r");
  EXPECT_EQ(readFile(), R"({"lastPath":"/r","other":{"kept":[1,2]},"tavlen-main":{"x":1,"y":2}})");
  settings.setText("lastPath", "/s");
  const std::string written = readFile();
  // The nested member that this test never reads must survive the rewrite. Searching for pieces
  // leaves the writer's layout free.
  EXPECT_NE(written.find("\"kept\""), std::string::npos);
  EXPECT_NE(written.find("\"/s\""), std::string::npos);
}

TEST_F(SettingsFileTest, RefusesFramesOfTheWrongShape) {
  // Each shape has one defect: an empty or negative size, a fraction, a number as text, a width of
  // 1e12, which no 32-bit integer can hold, or no object at all.
  const char* frames[] = {R"({"x":1,"y":2,"width":0,"height":10})",
                          R"({"x":1,"y":2,"width":10,"height":-1})",
                          R"({"x":1.5,"y":2,"width":10,"height":10})",
                          R"({"x":"1","y":2,"width":10,"height":10})",
                          R"({"x":1,"y":2,"width":1e12,"height":10})",
                          R"([1,2,10,10])",
                          R"("1 2 10 10")"};
  for (const char* frame : frames) {
    writeFile(std::string(R"({"tavlen-main":)") + frame + "}");
    EXPECT_EQ(SettingsFile(path_).frame("tavlen-main"), std::nullopt) << frame;
  }
}

TEST_F(SettingsFileTest, AFailedWriteKeepsTheValueForThisRun) {
  // A plain file named Kivo blocks the creation of the folder, so the write fails. setText must
  // not throw, and the value is still served from memory.
  std::ofstream(dir_ / "Kivo") << "a file where the folder belongs";
  SettingsFile settings(path_);
  settings.setText("lastPath", "/r");
  EXPECT_EQ(settings.text("lastPath"), "/r");
  EXPECT_FALSE(fs::exists(path_));
}

}  // namespace
}  // namespace kivo
