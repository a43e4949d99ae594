// Resolution of a reference found in a web page against the page's address (RFC 3986 section
// 5), used to match references with the resources a web archive holds. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace tavlen {

// The absolute address of `ref` seen from `base`, without its fragment.
std::string resolveURL(std::string_view base, std::string_view ref);

// The lower-case scheme of an absolute reference `raw` ("https", "data"), or "" for a relative one;
// read as a browser reads it (tabs and line breaks inside, controls before, ignored).
std::string urlScheme(std::string_view raw);

}  // namespace tavlen
