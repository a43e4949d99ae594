// How an opened path that is not a font is treated, decided from its text and what exists there:
// served as a folder, read as a document, or refused. Pure, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace kivo {

enum class OpenKind { missing, folder, document, unsupported };

// `extension` is the path's lower-cased extension. A directory with a bundle extension is a
// document; any other directory is a folder, whatever its extension.
OpenKind classifyOpen(std::string_view extension, FileKind kind);

inline constexpr std::string_view kFragmentPrefix = "#/p/";

// The fragment that shows `document` in the page of an engine serving `root`: "#/p/" and the
// encoded path below the root. None when the document is neither in the root folder nor below
// it (compared as texts), or its path cannot be encoded.
std::optional<std::string> documentFragment(std::string_view root, std::string_view document);

}  // namespace kivo
