// GB18030 exactly as the WHATWG Encoding Standard defines the gb18030 decoder and encoder,
// from the standard's current indexes (tables generated at build time). Pure functions that
// keep no state between calls; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace tavlen {

// What the decoder puts where a sequence cannot be decoded: U+FFFD (the standard's
// replacement mode), or nothing.
enum class gbOnError { replace, drop };

struct gbDecoded {
  std::string text;       // valid UTF-8
  bool hadError = false;  // some sequence was undecodable (replaced or dropped)
  bool hadFffd = false;   // U+FFFD itself was among the decoded characters
};

gbDecoded gb18030Decode(std::string_view bytes, gbOnError onError = gbOnError::replace);

struct gbEncoded {
  std::string bytes;      // empty when hadError
  bool hadError = false;  // a code point the encoder cannot encode (U+E5E5), or invalid UTF-8
};

gbEncoded gb18030Encode(std::string_view utf8);

}  // namespace tavlen
