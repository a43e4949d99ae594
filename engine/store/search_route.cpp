// GET /api/search?q=...: the query trimmed and cut to 200 code points, answered
// with the search result; an empty query gets {"results":[]}.
#include "base/json_writer.h"
#include "base/respond.h"
#include "base/server_state.h"
#include "base/utf8.h"
#include "store/case_fold.h"
#include "store/search.h"
#include "store/store_routes.h"

namespace tavlen {

void getSearch(const server &s, const request &r, answer &a) {
  const std::string raw = r.param("q");
  const std::string_view q = truncRunes(trimSpace(raw), kQueryRunes);
  jsonWriter w;
  w.beginObject().key("results").beginArray();
  if (q.empty()) {
    w.endArray().endObject();
    sendJSON(a, 200, w);
    return;
  }
  const searchResult res = searchFilesCtx(s.tree(), q);
  for (const auto &h : res.hits) {
    w.beginObject().member("path", h.path).member("line", h.line).member("text", h.text);
    w.endObject();
  }
  w.endArray()
      .member("partial", res.partial)
      .member("scanned", res.scanned)
      .member("total", res.total)
      .member("big", res.big)
      .endObject();
  sendJSON(a, 200, w);
}

}  // namespace tavlen
