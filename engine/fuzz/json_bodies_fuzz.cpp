// Request bodies of the writing routes, through the JSON reader and the real handlers on a
// fresh small tree: the first input byte picks save, create, prefs or font-delete, the rest
// is the body. No body may escape the handler as an exception or change anything outside the
// tree and the per-user folder; a save that answers 200 reads back as the text it was given
// (in the file's encoding and line ends), and stored preferences read back as posted. A
// failure inside a handler escapes as an exception, which ends the run.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "base/http_types.h"
#include "base/paths.h"
#include "base/server_state.h"
#include "edit/edit_routes.h"
#include "edit/json_reading.h"
#include "edit/prefs.h"
#include "fuzz_support.h"
#include "store/text_decoding.h"

namespace {

// Files of the tree carry this modification time, so that seeds can name it.
constexpr timespec kMtime{1700000000, 500000000};
constexpr std::string_view kSecret = "OUTSIDE-SECRET-7f3a\n";

struct fixture {
  tavlen::server s;
  std::string tree, outside;
};

void plant(const std::string& path, std::string_view bytes) {
  fuzz::writeFile(path, bytes);
  const timespec times[2] = {kMtime, kMtime};
  fuzz::check(::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0, "cannot set a file's time");
}

void plantTree(const fixture& f) {
  fuzz::freshDir(f.tree);
  fuzz::freshDir(f.tree + "/sub");
  fuzz::freshDir(f.s.supportDir);
  fuzz::freshDir(f.s.supportDir + "/fonts");
  plant(f.tree + "/a.md", "# a\n");
  plant(f.tree + "/gb.txt", "\xD6\xD0\xCE\xC4\n");
  plant(f.tree + "/crlf.txt", "one\r\ntwo\r\n");
  plant(f.tree + "/marked.md", "\xEF\xBB\xBFmarked\n");
  plant(f.tree + "/sub/c.py", "print(1)\n");
  plant(f.s.supportDir + "/fonts/a.ttf", "font");
  std::filesystem::create_directory_symlink("../outside", f.tree + "/out");
}

fixture& setUp() {
  static fixture f;
  static const bool ready = [] {
    const std::string& dir = fuzz::scratchDir();
    f.tree = dir + "/tree";
    f.outside = dir + "/outside";
    f.s.supportDir = dir + "/support";
    fuzz::freshDir(f.outside);
    fuzz::writeFile(f.outside + "/secret.md", kSecret);
    plantTree(f);
    f.s.root = tavlen::resolvePath(f.tree);
    auto rootDir = tavlen::openRootDir(f.s.root);
    fuzz::check(rootDir.ok(), "cannot open the tree");
    f.s.rootFd = rootDir.value().release();
    return true;
  }();
  (void)ready;
  return f;
}

std::string readFile(const std::string& path) {
  auto bytes = tavlen::readText(path);
  return bytes.ok() ? bytes.value() : std::string();
}

std::string withCRLF(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// The file a save names and what it held, taken before the handler runs.
struct saveTarget {
  std::string path;
  std::string text;  // the text the body asks for
  bool checkable = false;
  bool crlf = false;
};

saveTarget inspectSave(const fixture& f, std::string_view body) {
  saveTarget t;
  auto parsed = tavlen::parseJSON(body);
  if (!parsed.ok() || parsed->type != tavlen::jsonValue::kind::object) return t;
  tavlen::jsonFields fields(parsed.value());
  t.path = tavlen::safeJoin(f.s.root, fields.text("path").value_or(""));
  t.text = fields.text("text").value_or("");
  if (!fields.ok() || t.path.empty()) return t;
  auto old = tavlen::readText(t.path);
  if (!old.ok()) return t;
  t.crlf = old.value().find("\r\n") != std::string::npos;
  // A leading U+FEFF reads as a byte-order mark, and U+FFFD in GB18030 makes the decoder
  // take the file for damaged: both are judged by decodeText's rules, not here.
  t.checkable =
      !t.text.starts_with("\xEF\xBB\xBF") && t.text.find("\xEF\xBF\xBD") == std::string::npos;
  return t;
}

// The preferences a 200 answer must have stored: the reader's rules applied to the body.
tavlen::prefSet expectedPrefs(std::string_view body) {
  tavlen::prefSet want;
  auto parsed = tavlen::parseJSON(body);
  if (!parsed.ok()) return want;
  for (const auto& m : parsed->members) {
    if (m.name.size() > 80) continue;
    std::string value = tavlen::renderPrefValue(m.value);
    if (value.size() > 200000)
      want.erase(m.name);
    else
      want[m.name] = std::move(value);
  }
  return want;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fixture& f = setUp();
  tavlen::request r;
  r.method = "POST";
  r.body.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  tavlen::answer a;
  const int route = data[0] % 4;
  if (route == 0) {
    r.path = "/api/save";
    const saveTarget t = inspectSave(f, r.body);
    tavlen::postSave(f.s, r, a);
    if (a.status == 200 && t.checkable)
      fuzz::check(readFile(t.path) == (t.crlf ? withCRLF(t.text) : t.text),
                  "a saved file does not read back as the text saved");
  } else if (route == 1) {
    r.path = "/api/create";
    tavlen::postCreate(f.s, r, a);
  } else if (route == 2) {
    r.path = "/api/prefs";
    tavlen::postPrefs(f.s, r, a);
    if (a.status == 200)
      fuzz::check(tavlen::loadPrefs(f.s) == expectedPrefs(r.body),
                  "stored preferences do not read back as posted");
  } else {
    r.path = "/api/font-delete";
    tavlen::postFontDelete(f.s, r, a);
    fuzz::check(std::filesystem::exists(f.tree + "/a.md"), "a font delete removed a document");
  }
  fuzz::check(readFile(f.outside + "/secret.md") == kSecret &&
                  std::distance(std::filesystem::directory_iterator(f.outside),
                                std::filesystem::directory_iterator()) == 1,
              "a body changed something outside the tree");
  plantTree(f);
  return 0;
}
