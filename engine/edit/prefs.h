// The user's preferences: a flat map from name to text, stored in prefs.json under the
// per-user data folder. `loadPrefs` is called under `prefsMu` by the page route; the other
// functions are pure and safe from any thread.
#pragma once

#include <map>
#include <string>

namespace tavlen {

struct server;
struct jsonValue;

using prefSet = std::map<std::string, std::string>;

// The stored set; empty when the file is missing, unreadable or not a JSON object.
std::map<std::string, std::string> loadPrefs(const server& s);

// supportDir/prefs.json; "" when there is no per-user folder (no usable HOME).
std::string prefsPath(const server& s);

// A value as stored text: strings as they are, null as "<nil>", numbers in their shortest
// digits (exponent form below 1e-4 and from 1e6 on), lists as "[a b]", objects as
// "map[k:v ...]" in ascending order of names.
std::string renderPrefValue(const jsonValue& v);

// The file's content: members in ascending order, one per line indented by one blank, no
// final line end; "{}" when empty.
std::string encodePrefsFile(const prefSet& prefs);

}  // namespace tavlen
