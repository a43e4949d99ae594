// The page build, done once at start-up: the template index.html from webDir with the script
// nonce, the token and the library paths filled in, and the page's Content-Security-Policy.
#pragma once

#include <string>

#include "base/result.h"

namespace tavlen {

struct server;

// Fills `page` and `csp` of `s` once `allowed` holds the bound hosts, which the policy names
// as the only script sources; fails when the template cannot be read.
status buildPage(server& s);

// Replaces every occurrence of `from` in `text` by `to`.
void replaceAll(std::string& text, std::string_view from, std::string_view to);

}  // namespace tavlen
