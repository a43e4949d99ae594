// Office conversion: the external converter call (`textutil`), HTML bodies for display,
// paragraph text of .docx files, and plain text of converted kinds for search (cached by
// path and modification time). Safe from any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/confined_open.h"
#include "base/result.h"
#include "store/doc_kind.h"
#include "store/mtime_cache.h"

namespace tavlen {

// Runs the converter ("-convert", format, "-stdout", "-noload", "-nostore", path) without a
// shell once a converter slot is free, bounded by 20 s from the call, the wait included; its
// standard output, or an error (no slot in time, start failure, non-zero exit, killed on the
// deadline).
result<std::string> textutil(const std::string& path, std::string_view format);

// The converter's HTML, reduced to what lies between the body tags when there are any.
result<std::string> officeToHTML(const std::string& path);

// The text of word/document.xml's paragraphs joined with "\n", read from an open .docx file;
// empty on any failure.
std::string docxText(int fd);

// Plain text of an HTML, .docx or office document `doc` for search, cached under `path` and
// its modification time; empty on failure. HTML and .docx files are read from their
// descriptor; the converter reads an office document at `path`.
std::string convertedText(const std::string& path, const examinedFile& doc, documentKind kind);

// The converted-text cache (400 entries), shared by all requests.
mtimeCache<std::shared_ptr<const std::string>>& textCache();

}  // namespace tavlen
