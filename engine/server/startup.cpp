/*
 * Works by probing the file system. The argument is made absolute, cleaned and resolved before
 * stat and docKind decide between a directory, a document and a failure; the asset search tests
 * candidate directories for marker files. Nothing is written and no state is kept between calls,
 * so the functions need no order among themselves.
 */
#include "server/startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "base/paths.h"
#include "store/doc_kind.h"

namespace tavlen {

namespace {

bool exists(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

std::string workingDir() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

}  // namespace

result<servePath> resolveServePath(const std::string& arg, const std::string& home) {
  std::string p = arg.empty() ? "." : arg;
  if (p.front() == '~') {
    // Without a home, "~" is an ordinary character of the name.
    if (std::string inHome = underHome(home, p.substr(1)); !inHome.empty()) p = std::move(inHome);
  }
  if (p.front() != '/') {
    std::string cwd = workingDir();
    p = cwd.empty() ? cleanPath(p) : joinPath(cwd, p);
  } else {
    p = cleanPath(p);
  }
  // An empty result keeps the cleaned path, so the stat below reports the failure under a readable
  // name.
  if (std::string r = resolvePath(p); !r.empty()) p = r;

  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return status::failure(errorCode::notFound, "路径不存在: " + p);
  const std::string name = baseName(p);
  // A directory whose name has the office kind goes on as a document, with its parent as the root.
  if (S_ISDIR(st.st_mode) && docKind(name) != documentKind::office) return servePath{p, ""};
  if (docKind(name) == documentKind::none)
    return status::failure(errorCode::refused, "不支持的文件类型: " + p);
  size_t slash = p.rfind('/');
  // "/a.md" has its only slash at 0, and an empty root would be wrong there; "/docs/a.md" gives
  // "/docs" and "a.md".
  std::string dir = slash == 0 ? "/" : p.substr(0, slash);
  return servePath{dir, name};
}

assetDirs findAssets(const std::string& e) {
  // Both directories must come from the same base; a vendor folder of one is never paired with a
  // web folder of another.
  for (const std::string& b : {e, joinPath(e, ".."), joinPath(e, "../Resources")}) {
    std::string v = joinPath(b, "vendor");
    std::string w = joinPath(b, "web");
    if (!exists(w + "/index.html")) w = joinPath(b, "engine/web");
    if (exists(v + "/marked.min.js") && exists(w + "/index.html")) return {v, w};
  }
  return {joinPath(e, "vendor"), joinPath(e, "web")};
}

std::string supportDirFor(const std::string& home) {
  return underHome(home, "Library/Application Support/tavlen");
}

}  // namespace tavlen
