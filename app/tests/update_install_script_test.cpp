// scripts/install for real, in a HOME of the test's own: the bundle, the launcher link, the
// desktop entry with its Exec line, the icon, a second install over the first, and --uninstall.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "update_test_support.h"

namespace kivo {
namespace {

using ::testing::HasSubstr;

// The Exec key's arguments, unescaped as a desktop environment does: first the string type's
// escapes, then the quoting of arguments.
std::vector<std::string> execArguments(const std::string& value) {
  // First pass, for the string type: `\s`, `\n` and `\t` become blanks, and another escaped
  // character stands for itself. Two backslashes and a dollar sign thus become one backslash and a
  // dollar sign, which the second pass, inside quotes, reduces to the dollar sign.
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      char next = value[++i];
      text += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next;
    } else {
      text += value[i];
    }
  }
  std::vector<std::string> args;
  std::string arg;
  // `any` remembers that quotes were seen, so `""` yields an empty argument while a run of blanks
  // yields none.
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A backslash escapes just inside quotes here; outside them it is kept as an ordinary
    // character.
    if (quoted && c == '\\' && i + 1 < text.size()) {
      arg += text[++i];
    } else if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c == ' ' && !quoted) {
      if (any || !arg.empty()) args.push_back(arg);
      arg.clear();
      any = false;
    } else {
      arg += c;
    }
  }
  if (any || !arg.empty()) args.push_back(arg);
  for (auto& a : args) {
    // Stepping past the percent sign that was kept stops it from pairing with the next one: `%%%%`
    // becomes `%%`, not `%`. A field code such as `%F` has a single sign and stays as it is.
    for (std::size_t at = 0; (at = a.find("%%", at)) != std::string::npos; ++at) a.erase(at, 1);
  }
  return args;
}

std::string entryValue(const std::string& entry, const std::string& key) {
  std::istringstream lines(entry);
  for (std::string line; std::getline(lines, line);) {
    // The "=" is part of the prefix, so asking for "Name" skips a "Name[zh_CN]=" line. The first
    // match wins, and a missing key reads the same as an empty value.
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return "";
}

class InstallScriptTest : public ::testing::Test {
 protected:
  InstallScriptTest() {
    home = temp.path() / "home";
    data = temp.path() / "data \"share\"";
    // Each odd character has to survive both the shell script and the Exec line's quoting; the
    // percent sign also needs doubling there. Just `home` is created below, not `data` or
    // `prefix`.
    prefix = temp.path() / "opt 'x' \"y\" $z `w` \\ 100%";
    std::filesystem::create_directories(home);
    bundle = test::makeBundle(temp.path() / "build", "Kivo.app", "org.kivo.reader", "7");
    test::writeFile(bundle / "Contents/Resources/kivo.svg", "<svg/>");
  }

  test::ProgramRun install(const std::vector<std::string>& args) {
    std::vector<std::string> argv{std::string(KIVO_SOURCE_DIR) + "/scripts/install"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Both variables point into the temporary folder, so the launcher link and the desktop files
    // land where the test can inspect them.
    return test::runProgram(argv, {"HOME=" + home.string(), "XDG_DATA_HOME=" + data.string()});
  }

  test::TempDir temp;
  std::filesystem::path home, data, prefix, bundle;
};

TEST_F(InstallScriptTest, InstallsUpdatesAndRemovesExactlyItsOwnFiles) {
  // Files of other programs in the same folders, which the uninstall at the end has to leave
  // alone.
  test::writeFile(data / "applications/other.desktop", "[Desktop Entry]\n");
  test::writeFile(home / ".local/bin/other", "", 0755);

  auto first = install({"--prefix", prefix, "--bundle", bundle});
  ASSERT_EQ(first.status, 0) << first.output;
  auto app = prefix / "Kivo.app";
  auto executable = app / "Contents/MacOS/Kivo";
  // Compares the path stored in the link itself; the run below then shows that the link leads to
  // something executable.
  EXPECT_EQ(std::filesystem::read_symlink(home / ".local/bin/kivo"), executable);
  EXPECT_EQ(test::runProgram({home / ".local/bin/kivo"}).output, "Kivo.app\n");
  EXPECT_EQ(test::readFile(data / "icons/hicolor/scalable/apps/kivo.svg"), "<svg/>");

  auto entry = test::readFile(data / "applications/kivo.desktop");
  // The path must come back as one argument despite its blanks and quotes, with `%F` as a separate
  // argument after it.
  EXPECT_THAT(execArguments(entryValue(entry, "Exec")),
              ::testing::ElementsAre(executable.string(), "%F"));
  EXPECT_EQ(entryValue(entry, "Name"), "Kivo");
  EXPECT_EQ(entryValue(entry, "Name[zh_CN]"), "Kivo 阅读器");
  EXPECT_EQ(entryValue(entry, "Icon"), "kivo");
  auto types = entryValue(entry, "MimeType");
  for (const char* type :
       {"text/markdown;", "application/pdf;", "inode/directory;",
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document;", "text/csv;",
        "text/html;", "application/rtf;"}) {
    // The semicolon in each expected string makes the match reach the end of a list item, so a
    // longer type that merely starts the same does not pass.
    EXPECT_THAT(types, HasSubstr(type));
  }

  // A second install replaces the bundle as a whole.
  test::writeFile(app / "Contents/stale", "");
  // A different output tells the new executable from the first one when it is run through the same
  // link.
  test::writeFile(bundle / "Contents/MacOS/Kivo", "#!/bin/sh\necho second\n", 0755);
  ASSERT_EQ(install({"--prefix", prefix, "--bundle", bundle}).status, 0);
  EXPECT_FALSE(std::filesystem::exists(app / "Contents/stale"));
  EXPECT_EQ(test::runProgram({home / ".local/bin/kivo"}).output, "second\n");

  auto removed = install({"--uninstall"});
  ASSERT_EQ(removed.status, 0) << removed.output;
  for (const auto& gone : {app, home / ".local/bin/kivo", data / "applications/kivo.desktop",
                           data / "icons/hicolor/scalable/apps/kivo.svg", data / "kivo"}) {
    // symlink_status looks at the link itself. A plain exists() follows it and would report a
    // leftover launcher link as gone once its bundle is removed.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(gone))) << gone;
  }
  EXPECT_TRUE(std::filesystem::exists(data / "applications/other.desktop"));
  EXPECT_TRUE(std::filesystem::exists(home / ".local/bin/other"));
  // The prefix folder stays although the bundle inside it is removed, and so does the source
  // bundle.
  EXPECT_TRUE(std::filesystem::exists(prefix));
  EXPECT_TRUE(std::filesystem::exists(bundle));

  // With nothing left to remove, uninstalling reports failure rather than success.
  auto again = install({"--uninstall"});
  EXPECT_EQ(again.status, 1);
}

TEST_F(InstallScriptTest, RefusesWhatItShouldNotTouch) {
  // A regular file where the launcher link belongs makes the install fail; the file keeps its
  // content and no bundle is left under the prefix.
  test::writeFile(home / ".local/bin/kivo", "mine", 0755);
  EXPECT_EQ(install({"--prefix", prefix, "--bundle", bundle}).status, 1);
  EXPECT_EQ(test::readFile(home / ".local/bin/kivo"), "mine");
  EXPECT_FALSE(std::filesystem::exists(prefix / "Kivo.app"));

  EXPECT_EQ(install({"--prefix", prefix, "--bundle", temp.path() / "nothing.app"}).status, 1);
  EXPECT_EQ(install({"--frobnicate"}).status, 1);
}

}  // namespace
}  // namespace kivo
