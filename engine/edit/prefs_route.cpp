// POST /api/prefs: replaces the stored preferences with the posted set.
#include <mutex>

#include "base/json_writer.h"
#include "base/log.h"
#include "base/respond.h"
#include "base/server_state.h"
#include "edit/edit_routes.h"
#include "edit/json_reading.h"
#include "edit/prefs.h"
#include "edit/write_atomic.h"

namespace tavlen {

namespace {

constexpr size_t kPrefsBodyLimit = 409600;
constexpr size_t kPrefNameLimit = 80;
constexpr size_t kPrefValueLimit = 200000;
constexpr mode_t kPrefsFilePerm = 0644;

}  // namespace

void postPrefs(const server& s, const request& r, answer& a) {
  if (r.body.size() > kPrefsBodyLimit) return sendError(a, 400, "bad prefs");
  result<jsonValue> body = parseJSON(r.body);
  if (!body.ok() || (body->type != jsonValue::kind::object && body->type != jsonValue::kind::null))
    return sendError(a, 400, "bad prefs");

  // Oversized members are dropped without a word; a later member of one name replaces an
  // earlier one.
  prefSet prefs;
  for (auto& m : body->members) {
    if (m.name.size() > kPrefNameLimit) continue;
    std::string value = renderPrefValue(m.value);
    if (value.size() > kPrefValueLimit) {
      prefs.erase(m.name);
      continue;
    }
    prefs[m.name] = std::move(value);
  }
  const std::string file = encodePrefsFile(prefs);

  status wrote;
  {
    std::lock_guard lock(s.prefsMu);
    wrote = writeAtomic(prefsPath(s), file, kPrefsFilePerm);
  }
  if (!wrote.ok()) {
    logLine("保存失败: " + wrote.message());
    return sendError(a, 500, "保存失败");
  }
  jsonWriter w;
  w.beginObject().member("ok", true).endObject();
  sendJSON(a, 200, w);
}

}  // namespace tavlen
