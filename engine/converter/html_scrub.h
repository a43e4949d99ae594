// Turns a saved web page into a self-contained HTML document: resources the archive holds
// are inlined as data: URIs, scripts, frames, plug-ins and event handlers are removed, and
// every remaining reference that would be fetched (src, srcset, CSS url() and @import, link
// elements) is dropped, so showing the result loads nothing. Links to other pages stay.
// Pure; any thread.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace tavlen {

struct webResource {
  std::string mime;
  std::string encoding;  // text encoding name, may be empty
  std::string data;
};

// Resources by their absolute address without fragment.
using resourceMap = std::unordered_map<std::string, webResource>;

// `html` is UTF-8 and was saved from `baseURL`. The result declares UTF-8 and has a body.
std::string scrubHTML(std::string_view html, const std::string& baseURL,
                      const resourceMap& resources);

}  // namespace tavlen
