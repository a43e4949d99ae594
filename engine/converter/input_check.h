// Decides what a document is from its extension and its bytes, before anything is run on it:
// only the office formats the converter handles pass, and only when the bytes agree with the
// name (a Word binary document only when its container is sound). Pure; main thread.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace tavlen {

enum class documentType { wordBinary, rtf, odt, wordml, rtfd, webarchive };

// The type the extension of `path` names (case-insensitive), or why it is not handled.
result<documentType> typeFromName(std::string_view path);

// Checks that a document's bytes are what its extension claims. Gives the type the content is
// to be converted as: a ".doc" holding RTF is converted as RTF.
result<documentType> checkContent(documentType named, std::string_view bytes);

}  // namespace tavlen
