// Writing into a full or a read-only file system: a small tmpfs, mounted in a mount namespace
// of the test's own (so that nothing else sees it and it goes with the test), holds the tree
// and the engine's HOME. Every writing route answers its failure, keeps what was there and
// leaves no temporary file; the engine goes on serving, and writes again once it can.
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
#include <memory>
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
  // Makes the file system read-only, or writable again.
  bool setReadOnly(bool readOnly) const {
    return ::mount("none", at_.c_str(), nullptr, MS_REMOUNT | (readOnly ? MS_RDONLY : 0),
                   "size=1m,mode=0755") == 0;
  }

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

const std::string kOldText = "old text\n";

// The engine on a tree ("a.md" holding kOldText, and a folder "sub") with its HOME beside it, on
// a small file system of the test's own, the per-user folders made as after any earlier run.
class smallDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs of the test's own: " << disk.why();
    const std::string home = place.path() + "/home";
    fs::create_directories(tree + "/sub");
    fs::create_directories(home);
    { std::ofstream(tree + "/a.md") << kOldText; }
    harness::startOptions o;
    o.args = {tree};
    o.home = home;
    engine = std::make_unique<harness::engine>(o);
    supportDir = edit_test::supportDir(*engine);
    ASSERT_EQ(engine->post("/api/prefs", R"({"theme":"light"})").status, 200);
  }

  harness::tempDir place;
  smallFileSystem disk{place.path()};
  const std::string tree = place.path() + "/tree";
  std::unique_ptr<harness::engine> engine;
  std::string supportDir;
};

class FullDisk : public smallDiskTest {};
class ReadOnlyFileSystem : public smallDiskTest {};

TEST_F(FullDisk, WritesFailWholeAndTheEngineServesOn) {
  harness::engine& e = *engine;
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
  EXPECT_EQ(fileText(tree + "/a.md"), kOldText);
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

// The same on a file system that turned read-only (a remount after errors, a read-only
// medium): the super-user cannot write there either, unlike in a folder without write
// permission.
TEST_F(ReadOnlyFileSystem, WritesFailWithTheirMessagesAndTheEngineServesOn) {
  harness::engine& e = *engine;
  const auto before = namesBelow(place.path());

  ASSERT_TRUE(disk.setReadOnly(true)) << std::strerror(errno);
  struct {
    const char* what;
    std::string target, body;
    int status;
    std::string error;
  } cases[] = {
      {"a save", "/api/save", edit_test::saveBody("a.md", "new"), 500, R"({"error":"保存失败"})"},
      {"a new file", "/api/create", R"({"name":"new.md","dir":"sub"})", 500,
       R"({"error":"创建失败"})"},
      {"a new folder", "/api/create", R"({"name":"new","folder":true})", 500,
       R"({"error":"创建失败"})"},
      {"a file in new folders", "/api/create", R"({"name":"b.md","dir":"x/y","ensureDir":true})",
       400, R"({"error":"目录不存在"})"},
      {"a name taken", "/api/create", R"({"name":"a.md"})", 409, R"({"error":"已经有同名文件"})"},
      {"the preferences", "/api/prefs", R"({"theme":"dark"})", 500, R"({"error":"保存失败"})"},
      {"a font", "/api/font?name=New.ttf", "font", 500, R"({"error":"保存失败"})"},
  };
  for (const auto& c : cases) {
    const auto r = e.post(c.target, c.body);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.body, c.error) << c.what;
  }
  const auto read = e.get("/api/file?path=a.md");
  EXPECT_EQ(read.status, 200);
  EXPECT_NE(read.body.find("old text"), std::string::npos) << read.body;
  ASSERT_TRUE(disk.setReadOnly(false)) << std::strerror(errno);
  EXPECT_EQ(namesBelow(place.path()), before);
  EXPECT_EQ(fileText(tree + "/a.md"), kOldText);
  EXPECT_EQ(e.post("/api/save", edit_test::saveBody("a.md", "new")).status, 200);
  EXPECT_EQ(fileText(tree + "/a.md"), "new");
}

}  // namespace

}  // namespace tavlen
