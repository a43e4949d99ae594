/*
 * Parses the property list, gathers the resources of the page and its frames into one map keyed by
 * address, and turns the main resource into HTML that scrubHTML processes with that map. The MIME
 * type picks the way: HTML is decoded, other text is wrapped in a pre element or returned at once
 * for text output, an image becomes a page with one img element, and other kinds are refused.
 * Otherwise text output is taken from the scrubbed document.
 */
#include "converter/webarchive.h"

#include <plist/plist.h>

#include <memory>

#include "base/ascii.h"
#include "converter/html_scrub.h"
#include "converter/html_text.h"
#include "converter/html_tokens.h"
#include "converter/text_recode.h"
#include "converter/url_resolve.h"

namespace tavlen {

namespace {

// Archives of frames within frames are followed this deep.
constexpr int kMaxFrameDepth = 8;

// Frees the whole tree from its root. Nodes got from plist_dict_get_item and plist_array_get_item
// belong to that tree, so they must not be freed singly or used after the root is gone.
struct plistFree {
  void operator()(void* p) const { plist_free(static_cast<plist_t>(p)); }
};

std::string stringOf(plist_t dict, const char* key) {
  plist_t node = dict ? plist_dict_get_item(dict, key) : nullptr;
  if (!node || plist_get_node_type(node) != PLIST_STRING) return {};
  // plist_get_string_val allocates a copy, which is released here with free.
  char* v = nullptr;
  plist_get_string_val(node, &v);
  std::string s = v ? v : "";
  free(v);
  return s;
}

std::string dataOf(plist_t dict, const char* key) {
  plist_t node = dict ? plist_dict_get_item(dict, key) : nullptr;
  if (!node) return {};
  if (plist_get_node_type(node) == PLIST_STRING) return stringOf(dict, key);
  if (plist_get_node_type(node) != PLIST_DATA) return {};
  char* v = nullptr;
  uint64_t len = 0;
  plist_get_data_val(node, &v, &len);
  // Built with the length, since binary content such as an image may hold zero bytes.
  std::string s(v ? v : "", v ? static_cast<size_t>(len) : 0);
  free(v);
  return s;
}

webResource resourceOf(plist_t dict) {
  return {stringOf(dict, "WebResourceMIMEType"), stringOf(dict, "WebResourceTextEncodingName"),
          dataOf(dict, "WebResourceData")};
}

void addResource(resourceMap& map, plist_t dict) {
  if (!dict || plist_get_node_type(dict) != PLIST_DICT) return;
  std::string url = stringOf(dict, "WebResourceURL");
  // Resolving an empty reference trims the address and drops its fragment, so keys have the form
  // resolveURL gives to references.
  if (!url.empty()) map.emplace(resolveURL(url, ""), resourceOf(dict));
}

// Every subresource of an archive and of its frames' archives.
void collect(resourceMap& map, plist_t archive, int depth) {
  if (!archive || plist_get_node_type(archive) != PLIST_DICT || depth > kMaxFrameDepth) return;
  if (plist_t subs = plist_dict_get_item(archive, "WebSubresources");
      subs && plist_get_node_type(subs) == PLIST_ARRAY) {
    for (uint32_t i = 0; i < plist_array_get_size(subs); ++i)
      addResource(map, plist_array_get_item(subs, i));
  }
  if (plist_t frames = plist_dict_get_item(archive, "WebSubframeArchives");
      frames && plist_get_node_type(frames) == PLIST_ARRAY) {
    for (uint32_t i = 0; i < plist_array_get_size(frames); ++i) {
      plist_t frame = plist_array_get_item(frames, i);
      // The frame's own page is added here because collect takes only subresources. The root has
      // depth 0, so an archive at depth 8 still gets its frames' pages, but not what those frames
      // hold.
      addResource(map, frame ? plist_dict_get_item(frame, "WebMainResource") : nullptr);
      collect(map, frame, depth + 1);
    }
  }
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

}  // namespace

result<std::string> convertWebArchive(std::string_view bytes, outputFormat format) {
  // plist_from_bin takes a 32-bit length, which a larger size would not fit.
  if (bytes.size() > UINT32_MAX)
    return status::failure(errorCode::tooLarge, "web archive too large");
  plist_t raw = nullptr;
  plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &raw);
  std::unique_ptr<void, plistFree> root(raw);
  if (!raw || plist_get_node_type(raw) != PLIST_DICT)
    return status::failure(errorCode::badInput, "not a readable web archive");
  plist_t main = plist_dict_get_item(raw, "WebMainResource");
  if (!main || plist_get_node_type(main) != PLIST_DICT)
    return status::failure(errorCode::badInput, "web archive without a main resource");
  webResource page = resourceOf(main);
  std::string baseURL = stringOf(main, "WebResourceURL");
  std::string mime = asciiLower(page.mime);
  if (mime.empty()) mime = "text/html";

  resourceMap resources;
  collect(resources, raw, 0);

  std::string html;
  if (mime == "text/html" || mime == "application/xhtml+xml") {
    auto text = decodeWebText(page.data, page.encoding);
    if (!text.ok()) return text.error();
    html = std::move(text.value());
  } else if (startsWith(mime, "text/")) {
    auto text = decodeWebText(page.data, page.encoding);
    if (!text.ok()) return text.error();
    if (format == outputFormat::txt) return std::move(text.value());
    html = "<pre>" + escapeHTML(text.value()) + "</pre>";
  } else if (startsWith(mime, "image/")) {
    // The image is stored under its own address, the one the img element below names.
    resources.emplace(resolveURL(baseURL, ""), page);
    html = "<img src=\"" + escapeHTML(baseURL) + "\">";
  } else {
    return status::failure(errorCode::refused, "web archive of an unsupported kind: " + page.mime);
  }
  std::string doc = scrubHTML(html, baseURL, resources);
  if (format == outputFormat::txt) return htmlText(doc);
  return doc;
}

}  // namespace tavlen
