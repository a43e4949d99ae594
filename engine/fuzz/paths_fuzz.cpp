// Path confinement on arbitrary relative paths, over a tree with links inside it, links out
// of it (relative, absolute, to a sibling whose name extends the root's), a loop and a
// dangling link: whatever `safeJoin` returns lies inside the root, resolved, and comes back
// unchanged through `rel`; `cleanPath` is idempotent and leaves no empty, "." or (in an
// absolute path) ".." elements.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/paths.h"
#include "fuzz_support.h"

namespace {

struct fixture {
  std::string root;  // resolved
};

const fixture& setUp() {
  static const fixture f = [] {
    const std::string& dir = fuzz::scratchDir();
    const std::string tree = dir + "/tree";
    fuzz::freshDir(tree + "/docs/sub");
    fuzz::freshDir(dir + "/tree-outside");
    fuzz::writeFile(tree + "/docs/a.md", "a");
    fuzz::writeFile(dir + "/tree-outside/secret", "s");
    namespace fs = std::filesystem;
    fs::create_directory_symlink("docs", tree + "/in");
    fs::create_directory_symlink("in/sub", tree + "/chain");
    fs::create_directory_symlink("..", tree + "/up");
    fs::create_directory_symlink("../tree-outside", tree + "/sibling");
    fs::create_directory_symlink("/", tree + "/abs");
    fs::create_symlink("loop", tree + "/loop");
    fs::create_symlink("nowhere", tree + "/dangling");
    fs::create_symlink("../a.md", tree + "/docs/sub/back");
    return fixture{tavlen::resolvePath(tree)};
  }();
  return f;
}

bool inside(const std::string& root, const std::string& p) {
  return p == root || (p.size() > root.size() && p.starts_with(root) && p[root.size()] == '/');
}

void checkClean(std::string_view raw) {
  const std::string c = tavlen::cleanPath(raw);
  fuzz::check(!c.empty(), "cleanPath gave an empty path");
  fuzz::check(tavlen::cleanPath(c) == c, "cleanPath is not idempotent");
  if (c == "." || c == "/") return;
  const bool absolute = c.front() == '/';
  std::string_view rest(c);
  if (absolute) rest.remove_prefix(1);
  bool leading = true;  // a relative path may start with ".." elements only
  for (size_t i = 0; i <= rest.size();) {
    size_t j = rest.find('/', i);
    if (j == std::string_view::npos) j = rest.size();
    const std::string_view seg = rest.substr(i, j - i);
    fuzz::check(!seg.empty() && seg != ".", "cleanPath left an empty or \".\" element");
    if (seg == "..")
      fuzz::check(!absolute && leading, "cleanPath left a \"..\" that it could remove");
    else
      leading = false;
    i = j + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fixture& f = setUp();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkClean(input);

  const std::string joined = tavlen::safeJoin(f.root, input);
  if (input.find('\0') != std::string_view::npos)
    fuzz::check(joined.empty(), "a path holding NUL was admitted");
  if (joined.empty()) return 0;
  fuzz::check(inside(f.root, joined), "safeJoin admitted a path outside the root");
  if (const std::string real = tavlen::resolvePath(joined); !real.empty()) {
    fuzz::check(real == joined, "safeJoin returned a path that is not resolved");
    fuzz::check(inside(f.root, real), "safeJoin admitted a link out of the root");
  }
  const std::string back = tavlen::rel(f.root, joined);
  fuzz::check(back != ".." && !back.starts_with("../"), "rel climbed out of the root");
  fuzz::check(tavlen::joinPath(f.root, back == "." ? "" : back) == joined,
              "rel does not lead back to the path");
  return 0;
}
