// Document kinds: every file is classified by its name alone ("md", "text", "code", "pdf",
// "docx", "office", "html", "csv", or "" for not a document). Read-only tables; pure functions,
// safe from any thread.
#pragma once

#include <string_view>

namespace tavlen {

// The kind of a base file name ("" when it is not a document).
std::string_view docKind(std::string_view name);

// Kinds read as decoded text, and the only ones that may be saved or created.
bool isTextKind(std::string_view kind);

// Kinds that enter the directory listing ("code" does not).
bool isListableKind(std::string_view kind);

// The directory walk passes over names beginning with "." and the fixed skipped names.
bool isSkippedName(std::string_view name);

}  // namespace tavlen
