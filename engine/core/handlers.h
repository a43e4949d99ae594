// Every route handler of the engine, as the route table calls them. Each is defined by the
// module that owns the route (named beside it). Handlers run on the connection's thread;
// they may throw only what the gate's failure guard turns into a 500.
#pragma once

#include "core/http_types.h"

struct server;

using routeHandler = void (*)(const server&, const request&, answer&);

// core/page_routes: the reader page, its libraries, raw files and standalone views.
void getPage(const server& s, const request& r, answer& a);
void getVendor(const server& s, const request& r, answer& a);
void getRaw(const server& s, const request& r, answer& a);
void getView(const server& s, const request& r, answer& a);

// store/list_routes: the listing and the stat of one file.
void getList(const server& s, const request& r, answer& a);
void getStat(const server& s, const request& r, answer& a);

// store/read_routes: whole documents and pieces of large texts.
void getFile(const server& s, const request& r, answer& a);
void getChunk(const server& s, const request& r, answer& a);

// store/search_route and store/cards_route.
void getSearch(const server& s, const request& r, answer& a);
void getCards(const server& s, const request& r, answer& a);

// edit/save_routes: saving and creating files.
void postSave(const server& s, const request& r, answer& a);
void postCreate(const server& s, const request& r, answer& a);

// edit/prefs_route: replacing the preferences.
void postPrefs(const server& s, const request& r, answer& a);

// edit/font_routes: user fonts.
void getFonts(const server& s, const request& r, answer& a);
void getUserFont(const server& s, const request& r, answer& a);
void postFont(const server& s, const request& r, answer& a);
void postFontDelete(const server& s, const request& r, answer& a);
