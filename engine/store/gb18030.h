// GB18030 exactly as the WHATWG Encoding Standard defines the gb18030 decoder and encoder,
// from the standard's current indexes (tables generated at build time). Pure functions.
#pragma once

#include <string>
#include <string_view>

struct gbDecoded {
  std::string text;     // UTF-8; every undecodable sequence became U+FFFD
  bool hadError = false;
};

gbDecoded gb18030Decode(std::string_view bytes);

struct gbEncoded {
  std::string bytes;
  bool hadError = false;  // a code point the encoder cannot encode (U+E5E5, invalid input)
};

gbEncoded gb18030Encode(std::string_view utf8);
