// GET /api/cards: {"cards": [...]} with every listed document's card, newest
// first.
#include "core/handlers.h"
#include "core/json_writer.h"
#include "core/respond.h"
#include "core/server_state.h"
#include "store/cards.h"

void getCards(const server &s, const request &, answer &a) {
  const auto cards = fileCards(s.root);
  jsonWriter w;
  w.beginObject().key("cards").beginArray();
  for (const auto &c : cards) {
    w.beginObject()
        .member("path", c->path)
        .member("kind", c->kind)
        .member("title", c->title)
        .member("excerpt", c->excerpt)
        .member("mtime", c->mtime)
        .member("size", c->size)
        .endObject();
  }
  w.endArray().endObject();
  sendJSON(a, 200, w);
}
