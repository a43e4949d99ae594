// Start-up decisions before serving: which directory to serve and which document to open
// first, where the page assets lie, and the per-user data folder. Called once by main.
#pragma once

#include <string>

#include "base/result.h"

namespace tavlen {

struct servePath {
  std::string root;     // absolute, symlinks resolved
  std::string initial;  // document name when a document was named, else ""
};

// Resolves the command-line path ("" means "."; "~" is the home directory when there is one,
// see underHome). Fails with the fatal message ("路径不存在: %s", "不支持的文件类型: %s").
result<servePath> resolveServePath(const std::string& arg, const std::string& home);

struct assetDirs {
  std::string vendorDir;
  std::string webDir;
};

// The first of E, E/.., E/../Resources that holds vendor/marked.min.js and web/index.html
// (or engine/web/index.html); E/vendor and E/web when none does.
assetDirs findAssets(const std::string& exe);

// HOME/Library/Application Support/tavlen; "" without a usable home, which leaves the
// preferences and user fonts unavailable.
std::string supportDirFor(const std::string& home);

}  // namespace tavlen
