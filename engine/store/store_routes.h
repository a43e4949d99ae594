// The store's routes, as the server's route table calls them: the listing, the stat of one
// file, whole documents and pieces of large texts, search and cards.
#pragma once

#include "base/route_handler.h"

namespace tavlen {

// store/list_routes: the listing and the stat of one file.
void getList(const server& s, const request& r, answer& a);
void getStat(const server& s, const request& r, answer& a);

// store/read_routes: whole documents and pieces of large texts.
void getFile(const server& s, const request& r, answer& a);
void getChunk(const server& s, const request& r, answer& a);

// store/search_route and store/cards_route.
void getSearch(const server& s, const request& r, answer& a);
void getCards(const server& s, const request& r, answer& a);

}  // namespace tavlen
