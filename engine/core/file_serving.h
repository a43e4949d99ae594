// Serving one resolved file as it is (`serveFile`: libraries, raw files, user fonts) or as a
// standalone view (`serveView`: HTML decoded to UTF-8 with the find shim injected). Called by
// route handlers on their connection's thread; they only read files.
#pragma once

#include <string>

#include "core/http_types.h"

struct server;

// Answers the file at `resolvedPath` (a safeJoin result; "" means refused): 404 "not found"
// for "", a missing file or a directory, 500 "read error" when it cannot be read, else 200
// with its content type. Cacheable answers may be kept a day; the others carry
// Content-Security-Policy "sandbox".
void serveFile(const server& s, answer& a, const std::string& resolvedPath, bool cacheable);

// Answers the file at `resolvedPath` as a standalone view, never cacheable, sandboxed with
// scripts allowed and without referrer; .html/.htm files are decoded and get the shim.
void serveView(const server& s, answer& a, const std::string& resolvedPath);
