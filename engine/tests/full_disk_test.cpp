// Writing into a full file system: a small tmpfs, mounted in a mount namespace of the test's
// own (so that nothing else sees it and it goes with the test), holds the tree and the
// engine's HOME. Every writing route answers its failure, keeps what was there and leaves no
// temporary file; the engine goes on serving, and writes again once there is room.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "edit_helpers.h"
#include "harness.h"

namespace tavlen {

namespace {

namespace fs = std::filesystem;

// A 1 MiB tmpfs at a folder, in this process's own mount namespace; its children (the engine)
// share that namespace.
class smallFileSystem {
 public:
  explicit smallFileSystem(const std::string& at) : at_(at) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=1m,mode=0755") != 0) {
      why_ = std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~smallFileSystem() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  smallFileSystem(const smallFileSystem&) = delete;
  smallFileSystem& operator=(const smallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

  // Writes a filler file until no byte more fits.
  void fill() const {
    const int fd = ::open(filler().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    char block[4096] = {};
    while (::write(fd, block, sizeof block) > 0) {
    }
    EXPECT_EQ(errno, ENOSPC);
    ::close(fd);
  }
  void makeRoom() const { ::unlink(filler().c_str()); }

 private:
  std::string filler() const { return at_ + "/filler"; }
  std::string at_;
  std::string why_;
  bool mounted_ = false;
};

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every name below `dir`, relative to it.
std::set<std::string> namesBelow(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    names.insert(fs::relative(entry.path(), dir).string());
  return names;
}

TEST(FullDisk, WritesFailWholeAndTheEngineServesOn) {
  harness::tempDir place;
  smallFileSystem disk(place.path());
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs of the test's own: " << disk.why();
  const std::string tree = place.path() + "/tree", home = place.path() + "/home";
  fs::create_directories(tree + "/sub");
  fs::create_directories(home);
  const std::string old = "old text\n";
  { std::ofstream(tree + "/a.md") << old; }

  harness::startOptions o;
  o.args = {tree};
  o.home = home;
  harness::engine e(o);
  const std::string supportDir = edit_test::supportDir(e);
  // The per-user folders exist before the disk fills, as after any earlier run.
  ASSERT_EQ(e.post("/api/prefs", R"({"theme":"light"})").status, 200);
  ASSERT_EQ(e.post("/api/font?name=Before.ttf", "font").status, 200);
  const std::string prefsBefore = fileText(supportDir + "/prefs.json");
  const auto treeBefore = namesBelow(tree);
  const auto supportBefore = namesBelow(supportDir);

  disk.fill();
  const std::string big(64 << 10, 'x');
  struct {
    const char* what;
    std::string target, body, error;
  } cases[] = {
      {"a save", "/api/save", edit_test::saveBody("a.md", big), R"({"error":"保存失败"})"},
      {"a new file", "/api/create", R"({"name":"new.md","dir":"sub","text":")" + big + "\"}",
       R"({"error":"创建失败"})"},
      {"the preferences", "/api/prefs", R"({"theme":")" + big + "\"}", R"({"error":"保存失败"})"},
      {"a font", "/api/font?name=Big.ttf", big, R"({"error":"保存失败"})"},
  };
  for (const auto& c : cases) {
    const auto r = e.post(c.target, c.body);
    EXPECT_EQ(r.status, 500) << c.what;
    EXPECT_EQ(r.body, c.error) << c.what;
  }
  EXPECT_EQ(fileText(tree + "/a.md"), old);
  EXPECT_EQ(fileText(supportDir + "/prefs.json"), prefsBefore);
  EXPECT_EQ(namesBelow(tree), treeBefore);
  EXPECT_EQ(namesBelow(supportDir), supportBefore);

  // Reading goes on while the disk is full, and writing once there is room.
  const auto read = e.get("/api/file?path=a.md");
  EXPECT_EQ(read.status, 200);
  EXPECT_NE(read.body.find("old text"), std::string::npos) << read.body;
  disk.makeRoom();
  EXPECT_EQ(e.post("/api/save", edit_test::saveBody("a.md", big)).status, 200);
  EXPECT_EQ(fileText(tree + "/a.md"), big);
}

}  // namespace

}  // namespace tavlen
