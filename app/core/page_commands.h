// The menu commands that forward to the reader page: each evaluates one guarded call of the
// page's window.tavlen, fire and forget. Pure, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace kivo {

// The script of a forwarding command; none for a command the app carries out itself.
std::optional<std::string> pageCommandScript(Command command);

// Asks the page to close one of its tabs; its value is true when it did.
inline constexpr std::string_view kCloseTabScript =
    "window.tavlen ? window.tavlen.closeTab() : false";

// Answers the relative path of the document the page shows.
inline constexpr std::string_view kCurrentDocumentScript =
    "window.tavlen && window.tavlen.current()";

}  // namespace kivo
