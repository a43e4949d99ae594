// Serving one resolved file as it is (libraries, raw files, user fonts) from its open
// descriptor, and the answer for a file that cannot be read, shared with the standalone views.
// Called by route handlers on their connection's thread; they only read files.
#pragma once

#include <string>
#include <vector>

#include "base/confined_open.h"
#include "base/file_io.h"
#include "base/http_types.h"
#include "base/result.h"

namespace tavlen {

// Answers a file that could not be opened or read: 404 "not found" when there is no such file
// (or it is a folder), 500 "read error" for anything else.
void sendReadFailure(answer& a, const status& failure);

// Opens the file at `resolvedPath` for serving: a safeJoin result, where "" (refused) counts
// as not found.
result<openedFile> openServed(const std::string& resolvedPath);

// The same for a safeJoin result of the served tree, opened beneath its root: what the path
// leads to now and lies outside the tree counts as not found.
result<openedFile> openServedInTree(treeRoot tree, const std::string& resolvedPath);

// Answers an opened file as it is: 200 with the content type of `path` (sniffed from the
// first bytes when the name tells none) and the file's bytes sent from the descriptor, as many
// as its size when it was opened, with the `extra` headers.
void serveOpened(answer& a, openedFile f, const std::string& path, bool cacheable,
                 const std::vector<header>& extra);

// Answers an opened file of `path` as serveOpened does, or the failure to open it. Cacheable
// answers may be kept a day; the others carry Content-Security-Policy "sandbox".
void serveFile(answer& a, result<openedFile> f, const std::string& path, bool cacheable);

}  // namespace tavlen
