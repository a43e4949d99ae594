// Unpacking packages with libzip: what a bundle needs is kept, and nothing lands outside.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "update/link_confinement.h"
#include "update/zip_unpack.h"
#include "update_test_support.h"

namespace kivo {
namespace {

using test::ZipBuilder;

// The archive with every `from` in its entry names (local and central headers) written as `to`,
// which libzip itself would refuse to write: two entries of one name.
std::vector<std::uint8_t> renamed(std::vector<std::uint8_t> bytes, const std::string& from,
                                  const std::string& to) {
  // Searching resumes just past the replacement, so a written `to` is never matched again. Both
  // strings must have the same length: the copy overwrites in place, and the name lengths and
  // offsets stored in the archive are left as they were. "Kivo.app/two" and "Kivo.app/one" are
  // both 12 bytes.
  for (auto it = bytes.begin();
       (it = std::search(it, bytes.end(), from.begin(), from.end())) != bytes.end();) {
    it = std::copy(to.begin(), to.end(), it);
  }
  return bytes;
}

// Reads the mode of the entry itself, not of a link's target, which is what lets a caller see
// S_ISLNK. The path must exist, because `st` is only filled when lstat succeeds.
mode_t modeOf(const std::filesystem::path& p) {
  struct stat st;
  ::lstat(p.c_str(), &st);
  return st.st_mode;
}

TEST(UpdateUnpack, KeepsFoldersLinksAndModes) {
  test::TempDir dir;
  auto archive = ZipBuilder()
                     .folder("Kivo.app/Contents", 0700)
                     .file("Kivo.app/Contents/MacOS/Kivo", "#!/bin/sh\n", 0755)
                     .file("Kivo.app/Contents/secret", "s", 0600)
                     .folder("Kivo.app/Contents/Frameworks/A.framework/Versions/A")
                     .file("Kivo.app/Contents/Frameworks/A.framework/Versions/A/A", "lib")
                     .link("Kivo.app/Contents/Frameworks/A.framework/Versions/Current", "A")
                     .link("Kivo.app/Contents/Frameworks/A.framework/A", "Versions/Current/A")
                     .file("Kivo.app/Contents/Resources/中文 名.txt", "文")
                     .build();
  // unpackZip answers an error text, and the empty string means success.
  ASSERT_EQ(unpackZip(archive, dir.path()), "");
  auto c = dir.path() / "Kivo.app/Contents";
  // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type
  // that st_mode also carries.
  EXPECT_EQ(modeOf(c) & 07777, 0700u);
  EXPECT_EQ(modeOf(c / "MacOS/Kivo") & 07777, 0755u);
  EXPECT_EQ(modeOf(c / "secret") & 07777, 0600u);
  EXPECT_TRUE(S_ISLNK(modeOf(c / "Frameworks/A.framework/A")));
  // Reading "lib" here passes through both links: A leads to Versions/Current/A, and Current leads
  // to the folder Versions/A.
  EXPECT_EQ(test::readFile(c / "Frameworks/A.framework/A"), "lib");
  EXPECT_EQ(test::readFile(c / "Resources/中文 名.txt"), "文");
}

// The archive asks for 0500 on a folder that must still receive the file "f", so the owner's write
// bit is added and 0500 becomes 0700. For the file, 04755 loses only its top bit and becomes 0755.
TEST(UpdateUnpack, SetuidBitsAreDroppedAndFoldersStayOpenToTheOwner) {
  test::TempDir dir;
  auto archive = ZipBuilder()
                     .file("a/run", "x", 04755)
                     .folder("a/locked", 0500)
                     .file("a/locked/f", "")
                     .build();
  ASSERT_EQ(unpackZip(archive, dir.path()), "");
  EXPECT_EQ(modeOf(dir.path() / "a/run") & 07777, 0755u);
  EXPECT_EQ(modeOf(dir.path() / "a/locked") & 07777, 0700u);
}

// Refusal is stricter than staying inside: "a/./b", "a//b", a fifo or a write through a link to a
// sibling folder would not leave the target, yet each must give an error.
TEST(UpdateUnpack, RefusesEntriesThatWouldLandOutside) {
  struct Case {
    const char* name;
    ZipBuilder zip;
  } cases[] = {
      {"climbing name", ZipBuilder().file("../evil", "x")},
      {"climbing inside the name", ZipBuilder().file("Kivo.app/../../evil", "x")},
      {"absolute name", ZipBuilder().file("/tmp/evil", "x")},
      {"dot part", ZipBuilder().file("a/./b", "x")},
      {"empty part", ZipBuilder().file("a//b", "x")},
      {"absolute link", ZipBuilder().link("Kivo.app/l", "/etc")},
      {"climbing link", ZipBuilder().link("Kivo.app/Contents/l", "../../..")},
      {"link chain that climbs",  // lexically x/b/../.. is the root, but b is x itself
       ZipBuilder().folder("x").link("x/b", ".").link("x/a", "b/../..")},
      {"link through a link", ZipBuilder().link("up", "..").link("Kivo.app/l", "../up/etc")},
      {"write through a link", ZipBuilder().folder("sub").link("l", "sub").file("l/f", "x")},
      {"write through a link to outside", ZipBuilder().link("l", "..").file("l/evil", "x")},
      {"link loop", ZipBuilder().link("a", "b").link("b", "a")},
      {"empty link", ZipBuilder().link("a", "")},
      {"file then folder of the same name", ZipBuilder().file("a", "1").file("a/b", "2")},
      {"a fifo", ZipBuilder().raw("fifo", "", S_IFIFO | 0644)},
      {"a device", ZipBuilder().raw("dev", "", S_IFCHR | 0644)},
      {"folder name with file mode", ZipBuilder().raw("d/", "", S_IFREG | 0644)},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    // The target sits one level below the temporary folder, so an entry that climbs one step, such
    // as "../evil" or "l/evil" through a link to "..", would land at dir/evil, where the test can
    // look for it.
    auto inside = dir.path() / "staging";
    std::filesystem::create_directory(inside);
    EXPECT_NE(unpackZip(c.zip.build(), inside), "") << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "evil")) << c.name;
    EXPECT_FALSE(std::filesystem::exists("/tmp/evil")) << c.name;
  }
}

TEST(UpdateUnpack, RefusesTwoEntriesOfOneName) {
  struct Case {
    const char* name;
    ZipBuilder zip;
  } cases[] = {
      {"two files", ZipBuilder().file("Kivo.app/one", "1").file("Kivo.app/two", "2")},
      {"a file, then a link", ZipBuilder().file("Kivo.app/one", "1").link("Kivo.app/two", "/etc")},
      {"a link, then a file", ZipBuilder().link("Kivo.app/one", "..").file("Kivo.app/two", "x")},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    // The builder is given two different names, and only the finished bytes are changed so that
    // they collide.
    auto archive = renamed(c.zip.build(), "Kivo.app/two", "Kivo.app/one");
    EXPECT_NE(unpackZip(archive, dir.path()), "") << c.name;
    auto first = dir.path() / "Kivo.app/one";
    // The first file may remain after the refusal, but nothing of the second entry may have
    // replaced it. `exists` follows links, so a link left at this name and pointing to "/etc" or
    // ".." counts as existing and fails the comparison with "1".
    EXPECT_TRUE(!std::filesystem::exists(first) || test::readFile(first) == "1") << c.name;
  }
}

TEST(UpdateUnpack, BoundsTheEntryCountAndTheUnpackedSize) {
  test::TempDir dir;
  std::string zeros(8 << 20, '\0');  // deflates to a few KiB: a small bomb
  auto bomb = ZipBuilder().file("a", zeros).build();
  // The archive must stay below 64 KiB so that the next line tests the unpacked size, 8 MiB
  // against a limit of 1 MiB, and not the size of the archive.
  EXPECT_LT(bomb.size(), std::size_t{64} << 10);
  EXPECT_EQ(unpackZip(bomb, dir.path(), {.maxTotalBytes = 1 << 20}), "too large");

  test::TempDir second;
  ZipBuilder many;
  for (int i = 0; i < 20; ++i) many.file(std::to_string(i), "");
  EXPECT_EQ(unpackZip(many.build(), second.path(), {.maxEntries = 10}), "too many entries");
  // Twenty entries against a limit of ten must be turned down before the first one is written, not
  // after ten.
  EXPECT_TRUE(std::filesystem::is_empty(second.path()));

  test::TempDir third;
  // The same archive passes with a limit of 9 MiB, which shows that the limit caused the refusal
  // above.
  EXPECT_EQ(unpackZip(bomb, third.path(), {.maxTotalBytes = 9 << 20}), "");
}

TEST(UpdateUnpack, RefusesWhatIsNotAZipArchive) {
  test::TempDir dir;
  auto archive = ZipBuilder().file("a", "content").build();
  // The third input is the first half of a valid archive. A zip's central directory is at its end,
  // so the cut loses it although the beginning still looks like a zip.
  for (auto bytes :
       {test::bytesOf("not a zip"), test::bytesOf(""),
        std::vector<std::uint8_t>(archive.begin(), archive.begin() + archive.size() / 2)}) {
    EXPECT_NE(unpackZip(bytes, dir.path()), "");
  }
}

TEST(UpdateLinkConfinement, FollowsLinksInsideTheFolder) {
  test::TempDir dir;
  auto root = dir.path();
  std::filesystem::create_directories(root / "a/b");
  std::filesystem::create_directory_symlink("b", root / "a/cur");
  std::filesystem::create_symlink("cur/../../a", root / "a/back");
  // Resolved from root/a, "cur" gives a/b, then the three ".." lead to a, to root and to the
  // folder above root. "back" climbs only two steps and then enters "a" again, so it stays inside.
  std::filesystem::create_symlink("cur/../../..", root / "a/out");
  // A missing part counts as a plain name: "missing/.." returns to a, and the next ".." reaches
  // root, which still counts as inside.
  std::filesystem::create_symlink("missing/../..", root / "a/dangling");
  EXPECT_TRUE(linkStaysInside(root, "a/cur"));
  EXPECT_TRUE(linkStaysInside(root, "a/back"));
  EXPECT_FALSE(linkStaysInside(root, "a/out"));
  EXPECT_TRUE(linkStaysInside(root, "a/dangling"));
}

}  // namespace
}  // namespace kivo
