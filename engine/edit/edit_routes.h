// The edit layer's routes, as the server's route table calls them: saving and creating files,
// replacing the preferences, and the user fonts.
#pragma once

#include "base/route_handler.h"

namespace tavlen {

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

}  // namespace tavlen
