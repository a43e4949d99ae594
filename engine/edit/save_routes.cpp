// POST /api/save and POST /api/create: saving an edited text file in its own encoding and
// line-end style with a conflict check, and creating files and folders in the served tree.
#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>

#include "base/confined_open.h"
#include "base/file_io.h"
#include "base/json_writer.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/respond.h"
#include "base/server_state.h"
#include "base/utf8.h"
#include "edit/edit_routes.h"
#include "edit/folders.h"
#include "edit/json_reading.h"
#include "edit/write_atomic.h"
#include "store/doc_kind.h"
#include "store/listing.h"
#include "store/text_decoding.h"

namespace tavlen {

namespace {

// Files larger than this on disk are not edited here.
constexpr int64_t kEditableLimit = 8 << 20;
// Seconds by which the file's time may differ from the one the page saw.
constexpr double kConflictWindow = 0.001;
// The current text keeps CRLF line ends when its first this many bytes hold one.
constexpr size_t kLineEndProbe = 20000;
constexpr mode_t kNewFilePerm = 0644;

constexpr std::string_view kBadRequest = "请求格式错误";
constexpr std::string_view kNotEditable = "这个文件不能编辑";

// The body as an object, or nothing (400 answered).
std::optional<jsonValue> requestObject(const request& r, answer& a) {
  result<jsonValue> body = parseJSON(r.body);
  if (!body.ok() || body->type != jsonValue::kind::object) {
    sendError(a, 400, kBadRequest);
    return std::nullopt;
  }
  return std::move(body.value());
}

// 409 with the file's time as it is now, for the page to offer what to do.
void sendConflict(answer& a, const struct stat& st) {
  jsonWriter w;
  w.beginObject().member("error", "conflict").member("mtime", unixSeconds(st)).endObject();
  sendJSON(a, 409, w);
}

// Whether two examinations found the same file unmodified.
bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_size == b.st_size;
}

std::string toCRLF(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n') out += '\r';
    out += text[i];
  }
  return out;
}

// White space at both ends removed, in the Unicode sense (U+3000 included).
std::string trimSpace(std::string_view s) {
  size_t begin = 0, end = s.size();
  while (begin < end) {
    size_t len = 0;
    char32_t cp = decodeRune(s, begin, &len);
    if (!u_isUWhiteSpace(static_cast<UChar32>(cp))) break;
    begin += len;
  }
  while (end > begin) {
    size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    size_t len = 0;
    char32_t cp = decodeRune(s, start, &len);
    if (start + len != end || !u_isUWhiteSpace(static_cast<UChar32>(cp))) break;
    end = start;
  }
  return std::string(s.substr(begin, end - begin));
}

// A name the user may give a new file or folder. Control characters (NUL among them) are
// refused as well: they would cut the name short or make it impossible to type.
bool validName(std::string_view n) {
  if (n.empty() || n.front() == '.') return false;
  for (unsigned char c : n)
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
  return true;
}

// Creates `name` in the open folder `dirFd` exclusively (a link of that name is never
// followed) and writes `content`. A file whose content could not be written whole is removed
// again, so a failed create leaves nothing behind.
status createFileAt(int dirFd, const std::string& name, std::string_view content) {
  uniqueFd fd(::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       kNewFilePerm));
  if (!fd) return status::fromErrno("create " + name, errno);
  int err = 0;
  while (!content.empty() && err == 0) {
    ssize_t n = ::write(fd.get(), content.data(), content.size());
    if (n < 0 && errno != EINTR) err = errno;
    if (n > 0) content.remove_prefix(static_cast<size_t>(n));
  }
  if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
  if (::close(fd.release()) != 0 && err == 0) err = errno;
  if (err == 0) return status::success();
  ::unlinkat(dirFd, name.c_str(), 0);
  return status::fromErrno("write " + name, err);
}

}  // namespace

void postSave(const server& s, const request& r, answer& a) {
  std::optional<jsonValue> body = requestObject(r, a);
  if (!body) return;
  jsonFields f(*body);
  const std::string relPath = f.text("path").value_or("");
  std::optional<std::string> text = f.text("text");
  const std::optional<double> baseMtime = f.number("baseMtime");
  const bool force = f.flag("force");
  if (!f.ok()) return sendError(a, 400, kBadRequest);

  // Everything below works on what the path leads to beneath the root: the file examined and
  // read through its own descriptor, the new content renamed into its folder's descriptor.
  const std::string p = safeJoin(s.root, relPath);
  auto file = examineResolved(s.tree(), p);
  // Only regular files: a pipe or a device would block the read or be replaced by a file.
  if (!file.ok() || !S_ISREG(file->st.st_mode) || !isTextKind(docKind(baseName(p))))
    return sendError(a, 400, kNotEditable);
  struct stat st = file->st;
  if (st.st_size > kEditableLimit) return sendError(a, 400, "文件太大,不能在这里编辑");

  const bool checked = baseMtime && !force;
  if (checked && std::fabs(unixSeconds(st) - *baseMtime) > kConflictWindow)
    return sendConflict(a, st);

  // The bytes of the size examined, so a file growing meanwhile is never read unbounded; one
  // that cannot be read counts as empty UTF-8 text.
  textEncoding encoding = textEncoding::utf8;
  bool crlf = false;
  if (file->readable) {
    if (auto current = readDescriptorHead(file->fd.get(), static_cast<size_t>(st.st_size));
        current.ok()) {
      decodedText old = decodeText(current.value());
      encoding = old.encoding;
      crlf = std::string_view(old.text).substr(0, kLineEndProbe).find("\r\n") != std::string::npos;
    }
  }
  std::string newText = text ? std::move(*text) : std::string();
  if (crlf) newText = toCRLF(newText);
  const std::string bytes = encodeText(newText, encoding);
  newText = {};

  const std::string name = baseName(p);
  auto folder = openResolved(s.tree(), p.substr(0, p.rfind('/')), O_RDONLY | O_DIRECTORY);
  // The check again under the write's lock: two saves from the same loaded time must not both
  // pass it, the second overwriting the first and both answered as saved.
  std::optional<struct stat> changed;
  const auto unchanged = [&]() -> status {
    auto again = examineResolved(s.tree(), p);
    if (!again.ok() || sameFile(again->st, st)) return status::success();
    changed = again->st;
    return status::failure(errorCode::conflict, "changed meanwhile");
  };
  const status wrote = folder.ok()
                           ? writeAtomicAt(folder.value().get(), name, bytes, st.st_mode & 0777,
                                           checked ? std::function<status()>(unchanged) : nullptr)
                           : folder.error();
  if (changed) return sendConflict(a, *changed);
  if (!wrote.ok()) {
    logLine("保存失败: " + wrote.message());
    return sendError(a, 500, "保存失败");
  }
  if (::fstatat(folder.value().get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    invalidateListing();
    logLine("saved file cannot be examined: " + p + ": " + std::strerror(errno));
    return sendError(a, 500, "tavlen error");
  }
  noteFileSaved(file->st, st, isListableKind(docKind(name)));
  jsonWriter w;
  w.beginObject().member("ok", true).member("mtime", unixSeconds(st)).endObject();
  sendJSON(a, 200, w);
}

void postCreate(const server& s, const request& r, answer& a) {
  std::optional<jsonValue> body = requestObject(r, a);
  if (!body) return;
  jsonFields f(*body);
  std::string name = trimSpace(f.text("name").value_or(""));
  std::string dir = f.text("dir").value_or("");
  const bool folder = f.flag("folder");
  std::optional<std::string> text = f.text("text");
  const bool ensureDir = f.flag("ensureDir");
  if (!f.ok()) return sendError(a, 400, kBadRequest);

  if (!validName(name)) return sendError(a, 400, "名字不合法");
  if (!folder) {
    if (name.find('.') == std::string::npos) name += ".md";
    if (!isTextKind(docKind(name)))
      return sendError(a, 400, "只能新建文本类文件(.md / .txt / 代码等)");
  }

  const size_t first = dir.find_first_not_of('/');
  dir = first == std::string::npos ? "" : dir.substr(first, dir.find_last_not_of('/') - first + 1);
  // The folder is made, judged and written to beneath the root, through its own descriptor.
  const std::string d = dir.empty() ? s.root : safeJoin(s.root, dir);
  if (const auto below = pathBelow(s.tree(), d); below && ensureDir)
    makeFoldersBeneath(s.rootFd, *below);
  auto container = openResolved(s.tree(), d, O_RDONLY | O_DIRECTORY);
  if (!container.ok()) return sendError(a, 400, "目录不存在");
  const int at = container.value().get();

  const std::string t = joinPath(d, name);
  struct stat st {};
  if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    return sendError(a, 409, "已经有同名文件");

  status made;
  if (folder) {
    if (::mkdirat(at, name.c_str(), kFolderPerm) != 0)
      made = status::fromErrno("mkdir " + t, errno);
  } else {
    std::string content;
    if (text) {
      content = std::move(*text);
    } else if (docKind(name) == documentKind::md) {
      content = "# " + name.substr(0, name.rfind('.')) + "\n\n";
    }
    made = createFileAt(at, name, content);
  }
  if (!made.ok()) {
    logLine("创建失败: " + made.message());
    return sendError(a, 500, "创建失败");
  }
  const std::string createdPath = rel(s.root, t);
  noteCreated(createdPath, folder);
  jsonWriter w;
  w.beginObject().member("ok", true).member("path", createdPath).endObject();
  sendJSON(a, 200, w);
}

}  // namespace tavlen
