// Document kinds: every file is classified by its name alone (Markdown, text, code, PDF,
// .docx, other office documents, HTML, CSV, or none for not a document). Read-only tables;
// pure functions, safe from any thread.
#pragma once

#include <string_view>

namespace tavlen {

enum class documentKind { none, md, text, code, pdf, docx, office, html, csv };

// The kind of a base file name (none when it is not a document).
documentKind docKind(std::string_view name);

// The kind as the page knows it ("md", "text", ...; "" for none).
std::string_view kindName(documentKind kind);

// Kinds read as decoded text, and the only ones that may be saved or created.
bool isTextKind(documentKind kind);

// Kinds that enter the directory listing ("code" does not).
bool isListableKind(documentKind kind);

// The directory walk passes over names beginning with "." and the fixed skipped names.
bool isSkippedName(std::string_view name);

}  // namespace tavlen
