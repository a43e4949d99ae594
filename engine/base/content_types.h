// The Content-Type of a served file: by its extension (the engine's own extra table, then the
// system's /etc/mime.types, then a built-in table of common types), else sniffed from its
// first bytes. The tables load once, on first use; safe from any thread.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace tavlen {

// Extension (".png") to content type, text types with "; charset=utf-8".
using extensionTable = std::map<std::string, std::string, std::less<>>;

// The lookup table built from a mime.types file at `mimeTypesPath` (missing or unreadable
// means the built-in table alone), under the extra table.
extensionTable loadExtensionTable(const std::string& mimeTypesPath);

// The type for `ext` in the process-wide table (from /etc/mime.types); "" when unknown.
std::string typeByExtension(std::string_view ext);

// The Content-Type for a file named `path` whose content is `content`.
std::string contentTypeFor(std::string_view path, std::string_view content);

// The Content-Type that the name `path` alone tells; "" when the content must be sniffed.
std::string contentTypeByName(std::string_view path);

}  // namespace tavlen
