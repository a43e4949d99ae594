// Path confinement against a real tree with symbolic links in and out of it, and the
// relative names the page sees.
#include "base/paths.h"

#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace tavlen {

namespace {

// Fixture with two sibling folders, `root` and `outside`, and links that stay inside `root`, leave
// it, point at nothing or point at themselves. The paths in `root` and `outside` are the ones the
// expected values are spelled with.
struct tree {
  harness::tempDir tmp;
  std::string root, outside;
  tree() {
    root = tmp.mkdir("root");
    outside = tmp.mkdir("outside");
    tmp.write("outside/secret.txt", "secret");
    tmp.write("root/a.md", "a");
    tmp.write("root/sub/b.md", "b");
    // Directory and file links come in both forms: this target is absolute, while the next,
    // `a.md`, is read from the folder that holds the link.
    tmp.symlink(root + "/sub", "root/link-in");
    tmp.symlink("a.md", "root/file-link-in");
    tmp.symlink(outside, "root/link-out");
    tmp.symlink(outside + "/secret.txt", "root/file-link-out");
    // The target is resolved from `root/sub`, so two steps up reach the folder holding both
    // siblings, and `outside` is found from there.
    tmp.symlink("../../outside", "root/sub/relative-out");
    tmp.symlink(tmp.path() + "/nowhere/x", "root/dangling");
    tmp.symlink("loop", "root/loop");
    tmp.symlink(root, "rootlink");
  }
};

// The end point decides, not the route: `../root/a.md` leaves the tree and returns, so it is
// accepted, while `sub/../../outside` ends beside the root and is refused. Names that do not exist
// yet are accepted below a resolved prefix: `link-in/missing/x.md` becomes `sub/missing/x.md`. The
// names with a NUL byte pass their length, 9 and 1, because a plain literal would be cut at the
// NUL.
TEST(SafeJoin, ConfinesToTheTree) {
  tree t;
  const std::string& r = t.root;
  struct {
    std::string rel, want;  // want "" means refused
  } cases[] = {
      {"a.md", r + "/a.md"},
      {"/a.md", r + "/a.md"},
      {"///sub//b.md", r + "/sub/b.md"},
      {"./sub/./b.md", r + "/sub/b.md"},
      {"sub/../a.md", r + "/a.md"},
      {"", r},
      {".", r},
      {"sub/..", r},
      {"../root/a.md", r + "/a.md"},
      {"..", ""},
      {"../outside/secret.txt", ""},
      {"sub/../../outside", ""},
      {"../../../../../../etc/passwd", ""},
      {"/../outside", ""},
      {"link-in/b.md", r + "/sub/b.md"},
      {"file-link-in", r + "/a.md"},
      {"link-out", ""},
      {"link-out/secret.txt", ""},
      {"file-link-out", ""},
      {"sub/relative-out/secret.txt", ""},
      {"new.md", r + "/new.md"},
      {"sub/new.md", r + "/sub/new.md"},
      {"missing/deeper/x.md", r + "/missing/deeper/x.md"},
      {"link-in/missing/x.md", r + "/sub/missing/x.md"},
      {"link-out/missing/x.md", ""},
      {"link-out/new.md", ""},
      {"dangling", ""},
      {"dangling/x.md", ""},
      {"loop", ""},
      {"loop/x", ""},
      {std::string("a.md\0.txt", 9), ""},
      {std::string("\0", 1), ""},
      {"a.md/x", r + "/a.md/x"},
      {"\xFF\xFE.md", r + "/\xFF\xFE.md"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(safeJoin(r, c.rel), c.want) << c.rel;
    // The same `want` applies although the base is a link, so results must carry the real root's
    // path and not the link's name.
    EXPECT_EQ(safeJoin(t.tmp.at("rootlink"), c.rel), c.want) << "through a linked base: " << c.rel;
  }
}

TEST(SafeJoin, FileSystemRootAsBase) {
  harness::tempDir tmp;
  tmp.write("f.txt", "x");
  // `substr(1)` drops the leading slash, turning the absolute temporary path into a name relative
  // to `/`.
  EXPECT_EQ(safeJoin("/", tmp.path().substr(1) + "/f.txt"), tmp.path() + "/f.txt");
  EXPECT_EQ(safeJoin("/", ""), "/");
  // Nothing lies above `/`, so climbing stays there, whereas `..` from an ordinary root is
  // refused.
  EXPECT_EQ(safeJoin("/", "../.."), "/");
}

// `rel` names a path and does not confine it: one outside the root comes back with `..` steps. A
// linked root is resolved first, and an input that is not absolute yields just its last element.
TEST(Rel, NamesPathsFromTheRoot) {
  tree t;
  const std::string& r = t.root;
  struct {
    std::string root, abs, want;
  } cases[] = {
      {r, r + "/a.md", "a.md"},
      {r, r + "/sub/b.md", "sub/b.md"},
      {r, r + "//sub/./b.md", "sub/b.md"},
      {t.tmp.at("rootlink"), r + "/sub/b.md", "sub/b.md"},
      {r, r, "."},
      {r, t.outside + "/secret.txt", "../outside/secret.txt"},
      {r, "relative/name.md", "name.md"},
      {"/", "/etc/hosts", "etc/hosts"},
  };
  for (const auto& c : cases) EXPECT_EQ(rel(c.root, c.abs), c.want) << c.abs;
}

TEST(Paths, CleanJoinAndBase) {
  struct {
    std::string in, clean;
  } cleans[] = {
      {"", "."},         {"/", "/"},         {"//a//b/", "/a/b"},    {"/../a", "/a"},
      {"a/../..", ".."}, {"./a/./b", "a/b"}, {"/a/b/../../..", "/"},
  };
  // Surplus `..` steps vanish at `/` but survive in a relative path: in `a/../..` the first
  // cancels `a` and the second remains.
  for (const auto& c : cleans) EXPECT_EQ(cleanPath(c.in), c.clean) << c.in;
  EXPECT_EQ(joinPath("/home/u", "/docs"), "/home/u/docs");
  EXPECT_EQ(joinPath("/home/u", ""), "/home/u");
  EXPECT_EQ(joinPath("/home/u", "../v"), "/home/v");
  struct {
    std::string in, base;
  } bases[] = {{"/a/b.md", "b.md"}, {"/a/dir/", "dir"}, {"/", "/"}, {"name", "name"}, {"", ""}};
  // A trailing slash is ignored, so `/a/dir/` gives `dir`. The empty name stays empty here, though
  // `cleanPath` turns it into a dot.
  for (const auto& c : bases) EXPECT_EQ(baseName(c.in), c.base) << c.in;
}

}  // namespace

}  // namespace tavlen
