/*
 * Fills an answer for the routes: status, headers, then the bytes to send. The JSON, error and
 * text writers all end in `send`, which together with `sendFile` shares setHeaders, so the fixed
 * headers are the same on both paths.
 */
#include "base/respond.h"

#include "base/json_writer.h"

namespace tavlen {

namespace {

void setHeaders(answer& a, int status, uint64_t length, std::string_view contentType,
                bool cacheable, const std::vector<header>& extra) {
  a.status = status;
  a.set("Content-Type", contentType);
  a.set("Content-Length", std::to_string(length));
  a.set("Cache-Control", cacheable ? "public, max-age=86400" : "no-store");
  a.set("X-Content-Type-Options", "nosniff");
  // Set last, so an extra named like one of the headers above takes its place.
  for (const auto& h : extra) a.set(h.name, h.value);
}

}  // namespace

void send(answer& a, int status, std::string body, std::string_view contentType, bool cacheable,
          const std::vector<header>& extra) {
  setHeaders(a, status, body.size(), contentType, cacheable, extra);
  a.body = std::move(body);
  // Drops a file left by an earlier answer, whose bytes Content-Length would not count.
  a.file.reset();
}

void sendFile(answer& a, int status, std::string prefix, fileBody file,
              std::string_view contentType, bool cacheable, const std::vector<header>& extra) {
  // Both lengths are read before the moves below empty their sources.
  setHeaders(a, status, prefix.size() + file.length, contentType, cacheable, extra);
  a.body = std::move(prefix);
  a.file = std::move(file);
}

void sendJSON(answer& a, int status, jsonWriter& value) {
  if (value.failed()) {
    send(a, 500, R"({"error":"encode"})", kJSONType, false);
    return;
  }
  send(a, status, value.take(), kJSONType, false);
}

void sendError(answer& a, int status, std::string_view message) {
  jsonWriter w;
  w.beginObject().member("error", message).endObject();
  sendJSON(a, status, w);
}

void sendText(answer& a, int status, std::string_view text) {
  send(a, status, std::string(text), kTextType, false);
}

}  // namespace tavlen
