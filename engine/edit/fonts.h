// The per-user fonts folder (supportDir/fonts): a flat folder of font files that the page
// lists, fetches, uploads and deletes, and the app's font import fills. Reads the folder
// afresh at every call; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

struct server;
class jsonWriter;

struct fontInfo {
  std::string file;  // the name in the fonts folder, extension included
  std::string name;  // the file name without its extension
};

// supportDir/fonts; "" when there is no per-user folder (no usable HOME).
std::string fontsDir(const server& s);

// The file `name` (one path element) in the fonts folder; "" when there is no fonts folder.
std::string fontPath(const server& s, const std::string& name);

// Whether the lower-cased extension is .ttf, .otf, .woff or .woff2.
bool isFontName(std::string_view name);

// The fonts in the folder in ascending byte order of file names; empty when the folder is
// missing or unreadable. Folders and files of other extensions are left out.
std::vector<fontInfo> userFonts(const server& s);

// Writes the list as a JSON array of {"file", "name"} objects.
void writeFonts(jsonWriter& w, const std::vector<fontInfo>& fonts);

// An uploaded name made safe to store: every run of characters other than Unicode letters and
// digits, "_", ".", "-" and the blank becomes one "_"; then it is cut to 120 code points and
// to the 255 bytes a file name may have, keeping the extension as written so that the stored
// font is still listed.
std::string cleanFontName(std::string_view name);

}  // namespace tavlen
