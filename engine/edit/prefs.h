// The user's preferences: a flat map from name to text, stored in prefs.json under the
// per-user data folder. `loadPrefs` is called under `prefsMu` by the page route.
#pragma once

#include <map>
#include <string>

struct server;

// The stored set; empty when the file is missing, unreadable or not a JSON object.
std::map<std::string, std::string> loadPrefs(const server& s);
