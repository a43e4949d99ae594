// GET /api/cards: {"cards": [...]} with every listed document's card, newest
// first.
#include "base/json_writer.h"
#include "base/respond.h"
#include "base/server_state.h"
#include "store/cards.h"
#include "store/store_routes.h"

namespace tavlen {

// Keeps the order fileCards returns. The exact stamp serves only that ordering and is not sent;
// clients get mtime as seconds with a fraction. The array is opened and closed outside the loop,
// so no cards gives an empty array.
void getCards(const server &s, const request &, answer &a) {
  const auto cards = fileCards(s.tree());
  jsonWriter w;
  w.beginObject().key("cards").beginArray();
  for (const auto &c : cards) {
    w.beginObject()
        .member("path", c->path)
        .member("kind", kindName(c->kind))
        .member("title", c->title)
        .member("excerpt", c->excerpt)
        .member("mtime", c->mtime)
        .member("size", c->size)
        .endObject();
  }
  w.endArray().endObject();
  sendJSON(a, 200, w);
}

}  // namespace tavlen
