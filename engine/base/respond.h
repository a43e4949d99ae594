// The response writers every route answers with. `send` sets Content-Type, Content-Length,
// Cache-Control and X-Content-Type-Options (replacing earlier values), then the extras.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/http_types.h"

namespace tavlen {

class jsonWriter;

void send(answer& a, int status, std::string body, std::string_view contentType, bool cacheable,
          const std::vector<header>& extra = {});

// As `send`, with the answer's bytes being `prefix` followed by the file's bytes.
void sendFile(answer& a, int status, std::string prefix, fileBody file,
              std::string_view contentType, bool cacheable, const std::vector<header>& extra = {});

// Sends the writer's text as JSON, not cacheable; 500 {"error":"encode"} when the value could
// not be encoded.
void sendJSON(answer& a, int status, jsonWriter& value);

// {"error": message} with the given status.
void sendError(answer& a, int status, std::string_view message);

// A plain-text body ("not found", "read error", ...).
void sendText(answer& a, int status, std::string_view text);

inline constexpr std::string_view kJSONType = "application/json; charset=utf-8";
inline constexpr std::string_view kTextType = "text/plain; charset=utf-8";

}  // namespace tavlen
