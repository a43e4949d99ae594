// Serving one resolved file of the tree as a standalone view: HTML decoded to UTF-8 with the
// view shim injected, anything else as it is. Called by the view route on its connection's
// thread; it only reads files.
#pragma once

#include <string>

#include "base/file_serving.h"
#include "base/http_types.h"

namespace tavlen {

// Answers the opened file of `resolvedPath` as a standalone view, never cacheable, sandboxed
// with scripts allowed and without referrer, its bytes sent from the descriptor; .html/.htm
// files get the shim and are sent as UTF-8 text: as they are when that is what they hold,
// else decoded whole.
void serveView(answer& a, result<openedFile> f, const std::string& resolvedPath);

}  // namespace tavlen
