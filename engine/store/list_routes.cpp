// /api/list (the tree, the flat list and the document to open first) and /api/stat (whether
// one file exists, its modification time and the listing's version), both over the cached
// listing.
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <string_view>

#include "base/confined_open.h"
#include "base/file_io.h"
#include "base/json_writer.h"
#include "base/paths.h"
#include "base/respond.h"
#include "base/server_state.h"
#include "store/listing.h"
#include "store/store_routes.h"

namespace tavlen {

namespace {

// Documents directly in the root that are opened first, most preferred first.
constexpr std::string_view kPreferredFirst[] = {
    "README.md", "readme.md", "Readme.md",  "README.markdown",
    "index.md",  "INDEX.md",  "README.txt", "README",
};

void writeNodes(jsonWriter& w, const std::vector<node>& nodes) {
  w.beginArray();
  for (const node& n : nodes) {
    w.beginObject();
    w.member("t", n.dir ? "d" : "f");
    w.member("name", n.name);
    w.member("path", n.path);
    if (n.kind != documentKind::none) w.member("k", kindName(n.kind));
    if (!n.children.empty()) {
      w.key("children");
      writeNodes(w, n.children);
    }
    w.endObject();
  }
  w.endArray();
}

std::string firstDocument(const server& s, const listing& l) {
  if (!s.initial.empty()) return s.initial;
  if (l.flat.empty()) return "";
  for (std::string_view name : kPreferredFirst)
    for (const std::string& p : l.flat)
      if (p == name) return p;
  return l.flat.front();
}

// The encoded /api/list answer of the last listing served: a listing never changes and the
// server record is fixed, so the same listing always gives the same body. The mutex guards
// only the two pointers, never a walk or an encoding.
struct encodedList {
  std::mutex mu;
  std::shared_ptr<const listing> from;
  std::shared_ptr<const std::string> body;
};

encodedList& lastList() {
  static encodedList e;
  return e;
}

}  // namespace

void getList(const server& s, const request&, answer& a) {
  std::shared_ptr<const listing> l = listingCached(s.root);
  encodedList& last = lastList();
  {
    std::lock_guard lock(last.mu);
    if (last.from == l) return send(a, 200, *last.body, kJSONType, false);
  }
  jsonWriter w;
  w.beginObject();
  w.member("root", baseName(s.root));
  w.member("rootAbs", s.root);
  w.key("tree");
  writeNodes(w, l->tree);
  w.key("flat").strings(l->flat);
  w.member("initial", firstDocument(s, *l));
  w.member("explicit", !s.initial.empty());
  w.member("ver", l->version);
  w.member("truncated", l->truncated);
  w.endObject();
  sendJSON(a, 200, w);
  if (a.status != 200) return;
  std::lock_guard lock(last.mu);
  last.from = std::move(l);
  last.body = std::make_shared<const std::string>(a.body);
}

void getStat(const server& s, const request& r, answer& a) {
  std::shared_ptr<const listing> l = listingCached(s.root);
  jsonWriter w;
  w.beginObject();
  const std::string full = safeJoin(s.root, r.param("path"));
  struct stat st {};
  // The facts of what the path leads to beneath the root, never of something outside it.
  auto fd = openResolved(s.tree(), full, O_PATH);
  const bool exists = fd.ok() && ::fstat(fd.value().get(), &st) == 0 && !S_ISDIR(st.st_mode);
  w.member("exists", exists);
  w.member("listVer", l->version);
  if (exists) w.member("mtime", unixSeconds(st));
  w.endObject();
  sendJSON(a, 200, w);
}

}  // namespace tavlen
