// Text of a web resource as UTF-8, from its bytes and the name of the encoding it was saved
// in (web archives record it per resource). Pure; any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace tavlen {

// An empty name means UTF-8. Bytes that do not decode become U+FFFD; an unknown encoding
// name is a failure.
result<std::string> decodeWebText(std::string_view bytes, std::string_view encodingName);

}  // namespace tavlen
