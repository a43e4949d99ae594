/*
 * Finds and lists the fonts of the per-user folder, and turns uploaded names into names that can
 * be stored there. Nothing is cached, so userFonts reflects the folder as it is at the call. An
 * empty supportDir travels through as an empty path, which opendir refuses, so the list is then
 * empty.
 */
#include "edit/fonts.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unicode/uchar.h>

#include <algorithm>

#include "base/ascii.h"
#include "base/json_writer.h"
#include "base/paths.h"
#include "base/server_state.h"
#include "base/utf8.h"

namespace tavlen {

namespace {

constexpr std::string_view kFontExtensions[] = {".ttf", ".otf", ".woff", ".woff2"};
constexpr size_t kFontNameLimit = 120;  // code points
constexpr size_t kFileNameBytes = 255;  // the longest file name the common file systems take

bool keptInName(char32_t cp) {
  if (cp == '_' || cp == '.' || cp == '-' || cp == ' ') return true;
  // The mask has one bit set, the character's general category, so one test covers every kind of
  // letter and number. Combining marks belong to neither group: "e" followed by U+0301 becomes
  // "e_".
  return (U_GET_GC_MASK(static_cast<UChar32>(cp)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

}  // namespace

std::string fontsDir(const server& s) {
  return s.supportDir.empty() ? std::string() : joinPath(s.supportDir, "fonts");
}

std::string fontPath(const server& s, const std::string& name) {
  const std::string dir = fontsDir(s);
  return dir.empty() ? std::string() : joinPath(dir, name);
}

bool isFontName(std::string_view name) {
  const std::string ext = asciiLower(fileExtension(name));
  return std::find(std::begin(kFontExtensions), std::end(kFontExtensions), ext) !=
         std::end(kFontExtensions);
}

std::vector<fontInfo> userFonts(const server& s) {
  const std::string dir = fontsDir(s);
  std::vector<fontInfo> fonts;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return fonts;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == ".." || !isFontName(name)) continue;
    struct stat st {};
    // An entry deleted since readdir returned it fails here and is skipped.
    if (::lstat(joinPath(dir, name).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    fonts.push_back({name, name.substr(0, name.rfind('.'))});
  }
  ::closedir(d);
  // readdir promises no order.
  std::sort(fonts.begin(), fonts.end(),
            [](const fontInfo& a, const fontInfo& b) { return a.file < b.file; });
  return fonts;
}

void writeFonts(jsonWriter& w, const std::vector<fontInfo>& fonts) {
  w.beginArray();
  for (const auto& f : fonts)
    w.beginObject().member("file", f.file).member("name", f.name).endObject();
  w.endArray();
}

std::string cleanFontName(std::string_view name) {
  std::string cleaned;
  bool inRun = false;
  for (size_t i = 0; i < name.size();) {
    size_t len = 0;
    const char32_t cp = decodeRune(name, i, &len);
    if (keptInName(cp)) {
      cleaned.append(name.substr(i, len));
      inRun = false;
    } else if (!inRun) {
      // Only the first character of a run adds "_", so "a/?b.ttf" becomes "a_b.ttf". A kept "_"
      // ends the run: "a/_b" gives "a__b".
      cleaned += '_';
      inRun = true;
    }
    i += len;
  }
  if (runeCount(cleaned) <= kFontNameLimit && cleaned.size() <= kFileNameBytes) return cleaned;
  const size_t dot = cleaned.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : cleaned.substr(dot);
  const std::string_view stem = std::string_view(cleaned).substr(0, cleaned.size() - ext.size());
  // The min keeps this unsigned subtraction from wrapping when the extension alone exceeds the
  // limit.
  size_t runes = kFontNameLimit - std::min(runeCount(ext), kFontNameLimit);
  std::string_view kept = truncRunes(stem, runes);
  // Characters may take several bytes: 116 three-byte ones plus ".ttf" make 352 bytes, so the stem
  // shrinks to 83, giving 253. An empty stem ends the loop before runes can pass zero.
  while (!kept.empty() && kept.size() + ext.size() > kFileNameBytes)
    kept = truncRunes(stem, --runes);
  return std::string(kept) + ext;
}

}  // namespace tavlen
