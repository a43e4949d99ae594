/*
 * Maps file names to Content-Type values through one table keyed by lower-case extension with its
 * dot. Three layers are written into that table in rising order of precedence, so a lookup is a
 * single find and never has to compare sources. Callers with a name go through contentTypeByName,
 * which lowers the case first; contentTypeFor falls back to the content when the name yields
 * nothing. Text types gain a UTF-8 charset on their way in, whichever layer they come from.
 */
#include "base/content_types.h"

#include <fstream>
#include <sstream>
#include <utility>

#include "base/ascii.h"
#include "base/mime_sniff.h"
#include "base/paths.h"

namespace tavlen {

namespace {

// Views of string literals, so a row owns nothing and the tables can be constexpr.
struct typeRow {
  std::string_view ext;
  std::string_view type;
};

// Consulted before any other table.
constexpr typeRow kExtraTypes[] = {
    {".md", "text/markdown; charset=utf-8"},
    {".markdown", "text/markdown; charset=utf-8"},
    {".mdx", "text/markdown; charset=utf-8"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".ttf", "font/ttf"},
    {".otf", "font/otf"},
    {".mjs", "text/javascript; charset=utf-8"},
};

// For systems without a mime.types file; entries of that file take precedence.
constexpr typeRow kBuiltinTypes[] = {
    // web
    {".html", "text/html"},
    {".htm", "text/html"},
    {".xhtml", "application/xhtml+xml"},
    {".css", "text/css"},
    {".js", "text/javascript"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".xml", "text/xml"},
    {".txt", "text/plain"},
    {".csv", "text/csv"},
    {".tsv", "text/tab-separated-values"},
    {".wasm", "application/wasm"},
    {".webmanifest", "application/manifest+json"},
    {".ics", "text/calendar"},
    {".vtt", "text/vtt"},
    {".rtf", "application/rtf"},
    {".pdf", "application/pdf"},
    {".eot", "application/vnd.ms-fontobject"},
    {".ttc", "font/collection"},
    // images
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".avif", "image/avif"},
    {".svg", "image/svg+xml"},
    {".ico", "image/vnd.microsoft.icon"},
    {".bmp", "image/bmp"},
    {".tif", "image/tiff"},
    {".tiff", "image/tiff"},
    {".heic", "image/heic"},
    {".heif", "image/heif"},
    {".jxl", "image/jxl"},
    // audio
    {".mp3", "audio/mpeg"},
    {".m4a", "audio/mp4"},
    {".aac", "audio/aac"},
    {".wav", "audio/wav"},
    {".ogg", "audio/ogg"},
    {".oga", "audio/ogg"},
    {".opus", "audio/ogg"},
    {".flac", "audio/flac"},
    {".mid", "audio/midi"},
    {".midi", "audio/midi"},
    {".aif", "audio/aiff"},
    {".aiff", "audio/aiff"},
    {".weba", "audio/webm"},
    // video
    {".mp4", "video/mp4"},
    {".m4v", "video/mp4"},
    {".webm", "video/webm"},
    {".ogv", "video/ogg"},
    {".mov", "video/quicktime"},
    {".avi", "video/x-msvideo"},
    {".mkv", "video/x-matroska"},
    {".mpeg", "video/mpeg"},
    {".mpg", "video/mpeg"},
    {".3gp", "video/3gpp"},
    // office
    {".doc", "application/msword"},
    {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {".xls", "application/vnd.ms-excel"},
    {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {".ppt", "application/vnd.ms-powerpoint"},
    {".pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {".odt", "application/vnd.oasis.opendocument.text"},
    {".ods", "application/vnd.oasis.opendocument.spreadsheet"},
    {".odp", "application/vnd.oasis.opendocument.presentation"},
    {".epub", "application/epub+zip"},
    // archives
    {".zip", "application/zip"},
    {".gz", "application/gzip"},
    {".tgz", "application/gzip"},
    {".tar", "application/x-tar"},
    {".bz2", "application/x-bzip2"},
    {".xz", "application/x-xz"},
    {".7z", "application/x-7z-compressed"},
    {".rar", "application/vnd.rar"},
    {".zst", "application/zstd"},
};

constexpr std::string_view kUtf8Param = "; charset=utf-8";

// Text types are served as UTF-8 unless the entry names its charset.
std::string withCharset(std::string_view type) {
  // "text/html" becomes "text/html; charset=utf-8"; "application/json" stays as it is, and so does
  // a text type that already has a ";", which keeps a parameter from being added twice.
  std::string t(type);
  if (t.starts_with("text/") && t.find(';') == std::string::npos) t += kUtf8Param;
  return t;
}

// Lines "type ext ext ..." (without dots); "#" starts a comment.
void addMimeTypes(extensionTable& table, std::istream& in) {
  std::string line;
  while (std::getline(in, line)) {
    // Cutting at the "#" also handles a comment behind an entry; a line that is all comment
    // becomes empty and is skipped below.
    if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string type, ext;
    // The first word must look like a type, with a slash; blank and malformed lines are passed
    // over without ending the load.
    if (!(words >> type) || type.find('/') == std::string::npos) continue;
    while (words >> ext) {
      // "image/jpeg jpeg JPG" stores ".jpeg" and ".jpg". Keys must be lower case because lookups
      // by name are lowered too. A type without extensions stores nothing.
      std::string key(1, '.');
      key += asciiLower(ext);
      // Assignment replaces the built-in entry, and within the file the last line naming an
      // extension wins.
      table[key] = withCharset(type);
    }
  }
}

constexpr const char* kSystemMimeTypes = "/etc/mime.types";

}  // namespace

// The order of the three steps is the precedence: built-in rows go in first, the file overwrites
// them, and the extra rows overwrite both. Moving a step changes which type is served.
extensionTable loadExtensionTable(const std::string& mimeTypesPath) {
  extensionTable table;
  for (const auto& row : kBuiltinTypes) table.emplace(row.ext, withCharset(row.type));
  // A file that does not open is no error; the step is skipped.
  if (std::ifstream in(mimeTypesPath); in) addMimeTypes(table, in);
  // These rows bypass withCharset, so a text row added to kExtraTypes must spell out its charset
  // itself.
  for (const auto& row : kExtraTypes) table[std::string(row.ext)] = row.type;
  return table;
}

std::string typeByExtension(std::string_view ext) {
  // A function-local static is built once even when several threads arrive together, and is only
  // read afterwards, so no lock is needed. Later edits to the system file show only after a
  // restart.
  static const extensionTable table = loadExtensionTable(kSystemMimeTypes);
  // The map's transparent comparison finds a string_view without building a string. The match is
  // exact: ".PNG" finds nothing here, while contentTypeByName lowers it first.
  auto it = table.find(ext);
  return it == table.end() ? std::string() : it->second;
}

std::string contentTypeByName(std::string_view path) {
  return typeByExtension(asciiLower(fileExtension(path)));
}

std::string contentTypeFor(std::string_view path, std::string_view content) {
  // A known name settles the type, so the content is not looked at.
  if (std::string t = contentTypeByName(path); !t.empty()) return t;
  return withCharset(sniffUnknownType(content, true));
}

}  // namespace tavlen
