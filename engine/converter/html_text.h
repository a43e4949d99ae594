// Plain text of an HTML page for search: tags removed, script, style and head contents left
// out, block ends turned into line breaks and character references decoded. Pure.
#pragma once

#include <string>
#include <string_view>

namespace tavlen {

std::string htmlText(std::string_view html);

}  // namespace tavlen
