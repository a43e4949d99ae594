// The reader page, its libraries, raw files of the tree and standalone views.
#include "server/page_routes.h"

#include <mutex>
#include <string>

#include "base/file_serving.h"
#include "base/json_writer.h"
#include "base/paths.h"
#include "base/respond.h"
#include "base/server_state.h"
#include "edit/prefs.h"
#include "server/page_build.h"
#include "server/view_serving.h"

namespace tavlen {

namespace {

constexpr std::string_view kHTMLType = "text/html; charset=utf-8";

// The preferences as a compact JSON object that cannot close the page's script element.
std::string prefsForPage(const server& s) {
  jsonWriter w;
  {
    std::lock_guard lock(s.prefsMu);
    const prefSet prefs = loadPrefs(s);
    w.beginObject();
    for (const auto& [name, value] : prefs) w.member(name, value);
    w.endObject();
  }
  // A failed writer yields an empty object, so the page still receives valid JSON.
  std::string json = w.failed() ? std::string("{}") : w.take();
  // In JSON `\/` is just an escaped slash, so a value `</script>` is written as `<\/script>` and
  // reads back unchanged.
  replaceAll(json, "</", "<\\/");
  return json;
}

// The caller must know that `path` begins with `prefix`: this is not checked, and a path shorter
// than the prefix makes substr throw. `/view/a/b.html` after `/view/` gives `a/b.html`.
std::string_view after(std::string_view path, std::string_view prefix) {
  return path.substr(prefix.size());
}

}  // namespace

void getPage(const server& s, const request&, answer& a) {
  // Works on a copy, as `s.page` serves later requests too. The preferences go in per request, so
  // a reload reads them afresh, while the nonce stays the one named in `s.csp`.
  std::string page = s.page;
  replaceAll(page, "__PREFS__", prefsForPage(s));
  send(a, 200, std::move(page), kHTMLType, false, {{"Content-Security-Policy", s.csp}});
}

void getVendor(const server& s, const request& r, answer& a) {
  const std::string path = safeJoin(s.vendorDir, after(r.path, "/vendor/"));
  serveFile(a, openServed(path), path, true);
}

void getRaw(const server& s, const request& r, answer& a) {
  const std::string path = safeJoin(s.root, r.param("path"));
  serveFile(a, openServedInTree(s.tree(), path), path, false);
}

void getView(const server& s, const request& r, answer& a) {
  const std::string path = safeJoin(s.root, after(r.path, "/view/"));
  serveView(a, openServedInTree(s.tree(), path), path);
}

}  // namespace tavlen
