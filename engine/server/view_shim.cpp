/*
 * Puts a fixed script block into HTML text by a plain byte scan, without parsing the document. The
 * scan yields an offset, and the output is the text before it, the block, then the rest unchanged.
 */
#include "server/view_shim.h"

#include "base/ascii.h"
#include "server/view_shim_block.h"

namespace tavlen {

namespace {

bool isTagNameEnd(char c) {
  return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Offset just past the ">" of the first head start tag; npos when there is none.
size_t afterHeadTag(std::string_view html) {
  constexpr std::string_view kHead = "<head";
  for (size_t i = html.find('<'); i != std::string_view::npos; i = html.find('<', i + 1)) {
    // The byte after the name is read below, so more than five must remain; any later "<" would
    // have fewer still.
    if (html.size() - i <= kHead.size()) return std::string_view::npos;
    bool same = true;
    for (size_t k = 1; k < kHead.size() && same; ++k) same = asciiLower(html[i + k]) == kHead[k];
    // The end test keeps "<header>" from passing as a head tag. For "<html><head>" the result is
    // 12.
    if (!same || !isTagNameEnd(html[i + kHead.size()])) continue;
    size_t close = html.find('>', i + kHead.size());
    return close == std::string_view::npos ? close : close + 1;
  }
  return std::string_view::npos;
}

}  // namespace

std::string_view viewShim() { return kViewShimBlock; }

std::string injectShim(std::string_view html) {
  const size_t at = afterHeadTag(html);
  const size_t cut = at == std::string_view::npos ? 0 : at;
  std::string out;
  out.reserve(html.size() + kViewShimBlock.size());
  out.append(html.substr(0, cut)).append(kViewShimBlock).append(html.substr(cut));
  return out;
}

}  // namespace tavlen
