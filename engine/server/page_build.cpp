/*
 * Fills the page template and derives the policy sent with it; both carry the same nonce, so they
 * have to be built together. The token, the web folder and the allowed hosts must be set in the
 * server record before.
 */
#include "server/page_build.h"

#include "base/file_io.h"
#include "base/random_token.h"
#include "base/server_state.h"
#include "server/page_libraries.h"

namespace tavlen {

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  std::string out;
  size_t pos = 0;
  for (;;) {
    size_t hit = text.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit - pos);
    out.append(to);
    // Resumes behind the match in the old text, so a replacement that contains `from` is not
    // replaced again.
    pos = hit + from.size();
  }
  if (pos == 0) return;
  out.append(text, pos, std::string::npos);
  text = std::move(out);
}

status buildPage(server& s) {
  auto tmpl = readWholeFile(s.webDir + "/index.html");
  if (!tmpl.ok()) return tmpl.error();
  std::string page = std::move(tmpl.value());
  const std::string nonce = randToken(16);
  // Matches only the bare tag; a script tag with attributes gets no nonce here.
  replaceAll(page, "<script>", "<script nonce=\"" + nonce + "\">");
  replaceAll(page, "__TOKEN__", s.token);
  for (const auto& lib : kPageLibraries)
    replaceAll(page, lib.placeholder, "/vendor/" + std::string(lib.file));
  s.page = std::move(page);
  // Scripts come only from the libraries' folder (and the page's own inline scripts by their
  // nonce), never from the documents; and no other site may frame the page.
  std::string scripts;
  // One source for each allowed host, since the page can be opened under either name; the trailing
  // space keeps the nonce a separate source.
  for (const auto& host : s.allowed) scripts += "http://" + host + "/vendor/ ";
  s.csp = "default-src 'self'; script-src " + scripts + "'nonce-" + nonce +
          "'; style-src 'self' 'unsafe-inline'; "
          "img-src 'self' data: blob: https: http:; font-src 'self' data: blob:; "
          "connect-src 'self'; media-src 'self' https: http:; worker-src 'self' blob:; "
          "object-src 'none'; frame-src 'self'; frame-ancestors 'none'; base-uri 'none'; "
          "form-action 'none'";
  return status::success();
}

}  // namespace tavlen
