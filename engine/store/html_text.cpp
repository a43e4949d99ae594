/*
 * Strips markup in one forward scan that copies the text between tags; for heads a regex pass runs
 * first, because blanking tags alone would leave script and style contents in the text.
 */
#include "store/html_text.h"

#include <re2/re2.h>

namespace tavlen {

namespace {

const RE2& htmlNonContent() {
  static const RE2 re(R"((?is)<(script|style|head|title)[^>]*>.*?</(script|style|head|title)>)");
  return re;
}

}  // namespace

std::string blankTags(std::string_view html) {
  std::string out;
  out.reserve(html.size());
  size_t i = 0;
  while (i < html.size()) {
    size_t lt = html.find('<', i);
    if (lt == std::string_view::npos) break;
    size_t gt = html.find('>', lt + 1);
    if (gt == std::string_view::npos) break;  // no later "<" can be closed either
    if (gt == lt + 1) {                       // "<>" holds no character: no match here
      out.append(html.substr(i, gt - i));
      // Resuming at the ">" keeps it as text: "a<>b<i>c" becomes "a<>b c".
      i = gt;
      continue;
    }
    out.append(html.substr(i, lt - i));
    out.push_back(' ');
    i = gt + 1;
  }
  out.append(html.substr(i));
  return out;
}

std::string htmlHeadText(std::string_view head) {
  std::string out(head);
  RE2::GlobalReplace(&out, htmlNonContent(), " ");
  return blankTags(out);
}

}  // namespace tavlen
