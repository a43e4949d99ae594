// The user-font routes: GET /api/fonts, GET /userfont/<name>, POST /api/font?name=<name> with
// the font's bytes, and POST /api/font-delete with {"file": name}.
#include <unistd.h>

#include "base/file_serving.h"
#include "base/json_writer.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/respond.h"
#include "edit/edit_routes.h"
#include "edit/fonts.h"
#include "edit/json_reading.h"
#include "edit/write_atomic.h"

namespace tavlen {

namespace {

constexpr size_t kFontSizeLimit = 60 << 20;
constexpr mode_t kFontFilePerm = 0644;
constexpr std::string_view kFontPrefix = "/userfont/";

// The last element of a name given by the page; "" when it names no file of the folder (a
// NUL would cut the name short and name another file).
std::string lastElement(std::string_view path) {
  std::string name = baseName(path);
  const bool none =
      name == "." || name == ".." || name == "/" || name.find('\0') != std::string::npos;
  return none ? "" : name;
}

void sendFonts(const server& s, answer& a) {
  jsonWriter w;
  w.beginObject().member("ok", true).key("fonts");
  writeFonts(w, userFonts(s));
  w.endObject();
  sendJSON(a, 200, w);
}

}  // namespace

void getFonts(const server& s, const request&, answer& a) {
  jsonWriter w;
  w.beginObject().key("fonts");
  writeFonts(w, userFonts(s));
  w.endObject();
  sendJSON(a, 200, w);
}

void getUserFont(const server& s, const request& r, answer& a) {
  const std::string name = lastElement(std::string_view(r.path).substr(kFontPrefix.size()));
  if (name.empty()) return sendText(a, 404, "not found");
  const std::string path = fontPath(s, name);
  serveFile(a, openServed(path), path, true);
}

void postFont(const server& s, const request& r, answer& a) {
  const std::string name = baseName(r.param("name"));
  if (!isFontName(name) || r.body.empty())
    return sendError(a, 400, "只支持 .ttf / .otf / .woff / .woff2");
  if (r.body.size() > kFontSizeLimit) return sendError(a, 413, "字体文件太大(上限 60 MB)");
  const std::string stored = cleanFontName(name);
  if (status wrote = writeAtomic(fontPath(s, stored), r.body, kFontFilePerm); !wrote.ok()) {
    logLine("保存失败: " + wrote.message());
    return sendError(a, 500, "保存失败");
  }
  sendFonts(s, a);
}

void postFontDelete(const server& s, const request& r, answer& a) {
  result<jsonValue> body = parseJSON(r.body);
  if (!body.ok() || body->type != jsonValue::kind::object) return sendError(a, 400, "请求格式错误");
  jsonFields f(body.value());
  const std::string file = lastElement(f.text("file").value_or(""));
  if (!f.ok()) return sendError(a, 400, "请求格式错误");
  // Only files are removed; a missing one is no failure.
  if (const std::string path = fontPath(s, file); !file.empty() && !path.empty())
    ::unlink(path.c_str());
  sendFonts(s, a);
}

}  // namespace tavlen
