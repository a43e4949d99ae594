// What another local user can plant where the converter keeps its runs: its per-user folder
// under the shared temporary folder. A folder of that name that is a link, or that others may
// enter, is refused, so that no conversion runs in (or leaves a document's text in) a place
// another user controls.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "harness.h"

namespace tavlen {

namespace {

namespace fs = std::filesystem;

TEST(SharedFolders, ConverterRefusesAPlantedRunFolder) {
  harness::tempDir docs, home;
  const std::string doc = docs.write("a.rtf", "{\\rtf1\\ansi planted}");
  const std::string tool = harness::bundleDir() + "/MacOS/tavlen-textutil";
  const std::string name = "tavlen-textutil-" + std::to_string(::geteuid());

  const auto convert = [&](const harness::tempDir& tmp) {
    return harness::runProgram({"/usr/bin/env", "TMPDIR=" + tmp.path(), tool, "-convert", "txt",
                                "-stdout", "-noload", "-nostore", doc},
                               home.path(), std::chrono::seconds(60));
  };
  {
    // The same conversion with nothing planted reads the document.
    harness::tempDir tmp;
    const auto r = convert(tmp);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("planted"), std::string::npos) << r.out;
  }

  struct {
    const char* what;
    void (*plant)(const harness::tempDir& tmp, const harness::tempDir& other, const std::string&);
  } cases[] = {
      {"a link to another user's folder",
       [](const harness::tempDir& tmp, const harness::tempDir& other, const std::string& n) {
         tmp.symlink(other.path(), n);
       }},
      {"a folder others may enter",
       [](const harness::tempDir& tmp, const harness::tempDir&, const std::string& n) {
         ::chmod(tmp.mkdir(n).c_str(), 0777);
       }},
      {"a folder others may read",
       [](const harness::tempDir& tmp, const harness::tempDir&, const std::string& n) {
         ::chmod(tmp.mkdir(n).c_str(), 0750);
       }},
  };
  for (const auto& c : cases) {
    harness::tempDir tmp, other;
    c.plant(tmp, other, name);
    const auto r = convert(tmp);
    EXPECT_NE(r.status, 0) << c.what;
    EXPECT_EQ(r.out.find("planted"), std::string::npos) << c.what;
    EXPECT_TRUE(fs::is_empty(other.path())) << c.what;
    if (!fs::is_symlink(tmp.at(name))) {
      EXPECT_TRUE(fs::is_empty(tmp.at(name))) << c.what;
    }
  }
}

}  // namespace

}  // namespace tavlen
