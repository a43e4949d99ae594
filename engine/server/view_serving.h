// Serving one resolved file of the tree as a standalone view: HTML decoded to UTF-8 with the
// view shim injected, anything else as it is. Called by the view route on its connection's
// thread; it only reads files.
#pragma once

#include <string>

#include "base/http_types.h"

namespace tavlen {

struct server;

// Answers the file at `resolvedPath` as a standalone view, never cacheable, sandboxed with
// scripts allowed and without referrer; .html/.htm files are decoded and get the shim.
void serveView(const server& s, answer& a, const std::string& resolvedPath);

}  // namespace tavlen
