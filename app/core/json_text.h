// JSON texts written into page scripts, with the escaping of the app's JSON writer: quotation
// mark, reverse solidus and control characters escaped, a solidus written as \/, every other
// character as it is in UTF-8. Pure, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kivo {

// The JSON string literal of `text` with its quotation marks; none when `text` is not valid
// UTF-8.
std::optional<std::string> jsonString(std::string_view text);

// The script literal of a text: its JSON string literal, or "" (two quotation marks) when it
// cannot be written.
std::string jsString(std::string_view text);

}  // namespace kivo
