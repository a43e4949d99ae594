// The percent-encoding of a document path in the page's "#/p/" address: letters, marks and
// digits of any script stay as they are, every other UTF-8 byte becomes "%" and two upper-case
// hexadecimal digits. Pure, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kivo {

// None when `text` is not valid UTF-8.
std::optional<std::string> encodeFragmentPath(std::string_view text);

}  // namespace kivo
