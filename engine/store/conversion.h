// Office conversion: the external converter call (`textutil`), HTML bodies for display,
// paragraph text of .docx files, and plain text of converted kinds for search (cached by
// path and file version). Safe from any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/confined_open.h"
#include "base/result.h"
#include "store/doc_kind.h"
#include "store/mtime_cache.h"

namespace tavlen {

// Runs the converter ("-convert", format, "-stdout", "-noload", "-nostore", path) on the
// opened document `fd` named `name` (its extension tells the converter the kind), without a
// shell, once a converter slot is free, bounded by 20 s from the call, the wait included; its
// standard output, or an error (no slot in time, start failure, non-zero exit, killed on the
// deadline). The converter reads by name: it is given a link in a private folder, with the
// document's own name, that leads to this process's descriptor (/proc/PID/fd/N), so that what
// it reads is the object opened in the tree whatever happens to the tree's names meanwhile.
result<std::string> textutil(int fd, std::string_view name, std::string_view format);

// Whether a failed `textutil` call is the document's own outcome, which the caches may keep
// until the file changes: the converter refused it, wrote too much or hung until the deadline.
// A converter killed from outside, no slot free in time or no process to be had is not: the
// next request converts again.
bool conversionSettled(const status& failure);

// Removes the links of the conversions still running from the temporary folder, and makes no
// more: the converters are ended with the engine. Called once on the way out, from any thread.
void removeConverterLinks();

// The converter's HTML, reduced to what lies between the body tags when there are any.
result<std::string> officeToHTML(int fd, std::string_view name);

// The text of word/document.xml's paragraphs joined with "\n", read from an open .docx file;
// empty on any failure.
std::string docxText(int fd);

// Larger HTML files are not converted for search.
inline constexpr int64_t kHTMLSearchLimit = 4194304;

// Plain text of an HTML, .docx or office document `doc` for search, cached under `path` and
// its modification time; empty on failure (cached too unless the conversion was interrupted). HTML
// and .docx files are read from their descriptor, and so are office documents, by the converter.
std::string convertedText(const std::string& path, const examinedFile& doc, documentKind kind);

// The converted-text cache (400 entries), shared by all requests.
mtimeCache<std::shared_ptr<const std::string>>& textCache();

}  // namespace tavlen
