// Confined opens: the links safeJoin admits still open, the ones it refuses do not, and a
// swapping attacker never gets an open to land outside the tree, in the kernel's way and in the
// fallback's alike.
#include "base/confined_open.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/paths.h"
#include "harness.h"
#include "swap_attack.h"

namespace tavlen {

namespace {

using namespace std::string_literals;

// What an open descriptor holds (up to 64 bytes), or "<dir>" for a folder, "" for a failure.
std::string contentOf(const result<uniqueFd>& fd) {
  if (!fd.ok()) return "";
  char buf[64];
  const ssize_t n = ::pread(fd.value().get(), buf, sizeof buf, 0);
  if (n < 0 && errno == EISDIR) return "<dir>";
  return n < 0 ? "" : std::string(buf, static_cast<size_t>(n));
}

std::string lastElement(const std::string& path) { return path.substr(path.rfind('/') + 1); }

struct linkedTree {
  harness::tempDir outside, root;
  uniqueFd rootFd;
  linkedTree() {
    outside.write("secret.md", "secret");
    root.write("a.md", "a");
    root.write("sub/b.md", "b");
    root.symlink("sub/b.md", "in.md");
    root.symlink(root.at("sub/b.md"), "abs.md");
    root.symlink("../a.md", "sub/up.md");
    root.symlink("../" + lastElement(root.path()) + "/a.md", "back.md");
    root.symlink(outside.at("secret.md"), "out.md");
    root.symlink(outside.path(), "outdir");
    root.symlink("nowhere.md", "dangling.md");
    rootFd = std::move(openRootDir(root.path()).value());
  }
  treeRoot tree() const { return {root.path(), rootFd.get()}; }
};

TEST(ConfinedOpen, AdmitsWhatSafeJoinAdmits) {
  linkedTree t;
  const std::string outsideName = lastElement(t.outside.path());
  struct {
    std::string rel;
    std::string content;  // "" when refused
  } cases[] = {
      {"a.md", "a"},
      {"/a.md", "a"},
      {"sub/b.md", "b"},
      {"in.md", "b"},
      {"abs.md", "b"},     // an absolute link that stays inside
      {"back.md", "a"},    // leaves the tree and comes back
      {"sub/up.md", "a"},  // ".." inside a link, staying inside
      {"sub/../a.md", "a"},
      {"", "<dir>"},
      {"out.md", ""},
      {"outdir/secret.md", ""},
      {"../" + outsideName + "/secret.md", ""},
      {"dangling.md", ""},
      {"missing.md", ""},
      {"a.md\0x"s, ""},
  };
  for (const auto& c : cases) {
    auto fd = openInTree(t.tree(), c.rel, O_RDONLY);
    EXPECT_EQ(contentOf(fd), c.content) << c.rel;
    // The same verdict as the path check: safeJoin's answer, where it names something that
    // exists.
    const std::string joined = safeJoin(t.root.path(), c.rel);
    EXPECT_EQ(fd.ok(), !joined.empty() && ::access(joined.c_str(), F_OK) == 0) << c.rel;
  }
  // Outside counts as not found; a file that may not be opened is refused.
  EXPECT_EQ(openInTree(t.tree(), "out.md", O_RDONLY).code(), errorCode::notFound);
  EXPECT_EQ(openInTree(t.tree(), "missing.md", O_RDONLY).code(), errorCode::notFound);
}

TEST(ConfinedOpen, KernelAndFallbackKeepOpensInside) {
  linkedTree t;
  struct {
    const char* rel;
    const char* kernel;    // openBeneath's content, "" when refused
    const char* fallback;  // openBeneathChecked's
  } cases[] = {
      {"a.md", "a", "a"},
      {"in.md", "b", "b"},
      {"sub/up.md", "a", "a"},
      // Resolved by safeJoin first in openInTree; beneath the root alone the kernel refuses
      // what passes outside, the fallback judges only where the open landed.
      {"abs.md", "", "b"},
      {"back.md", "", "a"},
      {"out.md", "", ""},
      {"outdir/secret.md", "", ""},
      {"../x", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(contentOf(openBeneath(t.rootFd.get(), c.rel, O_RDONLY)), c.kernel) << c.rel;
    EXPECT_EQ(contentOf(openBeneathChecked(t.rootFd.get(), c.rel, O_RDONLY)), c.fallback) << c.rel;
  }
}

// A folder of the tree and a link to an outside folder change places all the time. Opening the
// path that the check saw by name lands outside now and then; the confined opens never do.
TEST(ConfinedOpen, SwappedFolderNeverLeadsOutside) {
  harness::tempDir outside, root;
  outside.write("f.md", "outside");
  const std::string checked = root.write("d/f.md", "inside");
  root.symlink(outside.path(), "swap");
  uniqueFd rootFd = std::move(openRootDir(root.path()).value());
  const treeRoot tree{root.path(), rootFd.get()};

  int byName = 0, confinedOutside = 0, iterations = 0;
  {
    harness::swapper attack(root.at("d"), root.at("swap"));
    // Bounded by iterations, not by time: on with the attack until the name-based open has been
    // fooled often enough to show that the attack works.
    for (; iterations < 200000 && (byName < 20 || iterations < 2000); ++iterations) {
      uniqueFd plain(::open(checked.c_str(), O_RDONLY | O_CLOEXEC));
      if (plain && contentOf(std::move(plain)) == "outside") ++byName;
      if (contentOf(openResolved(tree, checked, O_RDONLY)) == "outside") ++confinedOutside;
      if (contentOf(openBeneathChecked(rootFd.get(), "d/f.md", O_RDONLY)) == "outside")
        ++confinedOutside;
      if (contentOf(openInTree(tree, "d/f.md", O_RDONLY)) == "outside") ++confinedOutside;
    }
  }
  EXPECT_GE(byName, 20) << "the attack did not take effect in " << iterations << " tries";
  EXPECT_EQ(confinedOutside, 0) << "in " << iterations << " tries";
  EXPECT_EQ(contentOf(openInTree(tree, "d/f.md", O_RDONLY)), "inside");
}

}  // namespace

}  // namespace tavlen
