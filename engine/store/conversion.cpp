#include "store/conversion.h"

#include <expat.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/file_io.h"
#include "base/paths.h"
#include "platform/converter_path.h"
#include "platform/process_run.h"
#include "store/case_fold.h"
#include "store/conversion_slots.h"
#include "store/html_text.h"
#include "store/text_decoding.h"

namespace tavlen {

namespace {

constexpr auto kConverterDeadline = std::chrono::seconds(20);
// Converter output beyond this is refused rather than held in memory (HTML with inlined
// pictures of a large document stays well below it).
constexpr size_t kConverterOutputLimit = 512u << 20;
constexpr uint64_t kDocxBodyLimit = 67108864;  // bytes of word/document.xml read at most
constexpr size_t kCacheableText = 4194304;     // larger converted texts are not cached
constexpr size_t kTextCacheEntries = 400;
constexpr size_t kXMLBlock = 65536;

// Collects the character data of "t" elements per "p" element, by local name.
struct paragraphCollector {
  bool inText = false;
  std::string buffer;
  std::vector<std::string> paragraphs;
  XML_Parser parser = nullptr;

  static std::string_view localName(const XML_Char* name) {
    std::string_view n(name);
    size_t sep = n.rfind('\x01');
    return sep == std::string_view::npos ? n : n.substr(sep + 1);
  }

  static void onStart(void* self, const XML_Char* name, const XML_Char**) {
    if (localName(name) == "t") static_cast<paragraphCollector*>(self)->inText = true;
  }

  static void onEnd(void* self, const XML_Char* name) {
    auto* c = static_cast<paragraphCollector*>(self);
    std::string_view local = localName(name);
    if (local == "t") {
      c->inText = false;
    } else if (local == "p") {
      if (!trimSpace(c->buffer).empty()) c->paragraphs.push_back(c->buffer);
      c->buffer.clear();
    }
  }

  static void onText(void* self, const XML_Char* s, int len) {
    auto* c = static_cast<paragraphCollector*>(self);
    if (c->inText) c->buffer.append(s, static_cast<size_t>(len));
  }

  // A document body has no DTD; refusing one keeps entity expansion out entirely.
  static void onDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    XML_StopParser(static_cast<paragraphCollector*>(self)->parser, XML_FALSE);
  }
};

// Streams a ZIP member through the collector until the first error, its end, or the limit.
void collectParagraphs(zip_file_t* member, paragraphCollector& c) {
  XML_Parser p = XML_ParserCreateNS(nullptr, '\x01');
  if (!p) return;
  c.parser = p;
  XML_SetUserData(p, &c);
  XML_SetElementHandler(p, paragraphCollector::onStart, paragraphCollector::onEnd);
  XML_SetCharacterDataHandler(p, paragraphCollector::onText);
  XML_SetStartDoctypeDeclHandler(p, paragraphCollector::onDoctype);
  uint64_t total = 0;
  std::vector<char> buf(kXMLBlock);
  for (;;) {
    const uint64_t room = kDocxBodyLimit - total;
    if (room == 0) break;
    zip_int64_t n = zip_fread(member, buf.data(), std::min<uint64_t>(buf.size(), room));
    if (n < 0) break;
    total += static_cast<uint64_t>(n);
    if (XML_Parse(p, buf.data(), static_cast<int>(n), n == 0) != XML_STATUS_OK || n == 0) break;
  }
  XML_ParserFree(p);
}

// The text for search; none when the conversion was interrupted, which is no text for now but
// nothing to remember either.
std::optional<std::string> convert(const std::string& path, const examinedFile& doc,
                                   documentKind kind) {
  if (kind == documentKind::docx) return docxText(doc.fd.get());
  if (kind == documentKind::html) {
    if (doc.st.st_size > kHTMLSearchLimit) return std::string();
    auto bytes = readDescriptorHead(doc.fd.get(), static_cast<size_t>(doc.st.st_size));
    return bytes.ok() ? blankTags(decodeText(bytes.value()).text) : std::string();
  }
  if (kind == documentKind::office) {
    auto text = textutil(doc.fd.get(), path, "txt");
    if (text.ok()) return std::move(text.value());
    if (!conversionSettled(text.error())) return std::nullopt;
  }
  return std::string();
}

// The links of the conversions running now, by their folders, so that a shutdown can remove
// them; once it has, no more are made.
struct linkRegistry {
  std::mutex mu;
  std::map<std::string, std::string> links;  // folder -> the link in it
  bool closed = false;
};

linkRegistry& linksInUse() {
  static linkRegistry registry;
  return registry;
}

void removeLink(const std::string& folder, const std::string& link) {
  if (!link.empty()) ::unlink(link.c_str());
  ::rmdir(folder.c_str());
}

// A private folder (0700) holding one link with the document's own name, leading to this
// process's descriptor of it; both go when the object does, or at shutdown.
class descriptorLink {
 public:
  descriptorLink(int fd, std::string_view name) {
    linkRegistry& r = linksInUse();
    std::lock_guard lock(r.mu);
    if (r.closed) {
      errno = ESHUTDOWN;
      return;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/tavlen-open-XXXXXX";
    if (!::mkdtemp(folder.data())) return;
    folder_ = folder;
    const std::string link = folder + "/" + baseName(name);
    const std::string target = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd);
    if (::symlink(target.c_str(), link.c_str()) == 0) path_ = link;
    r.links.emplace(folder_, path_);
  }
  ~descriptorLink() {
    if (folder_.empty()) return;
    linkRegistry& r = linksInUse();
    std::lock_guard lock(r.mu);
    // Already gone when a shutdown removed it.
    if (r.links.erase(folder_) != 0) removeLink(folder_, path_);
  }
  descriptorLink(const descriptorLink&) = delete;
  descriptorLink& operator=(const descriptorLink&) = delete;

  const std::string& path() const { return path_; }  // "" when it could not be made

 private:
  std::string folder_, path_;
};

}  // namespace

result<std::string> textutil(int fd, std::string_view name, std::string_view format) {
  const descriptorLink link(fd, name);
  if (link.path().empty())
    return status::fromErrno("a link to the document for the converter", errno);
  const std::string& path = link.path();
  const auto until = std::chrono::steady_clock::now() + kConverterDeadline;
  conversionSlot slot(until);
  if (!slot.held())
    return status::failure(errorCode::conflict, "no converter was free within the time limit");
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      until - std::chrono::steady_clock::now());
  return runCaptured(converterProgram(),
                     {"-convert", std::string(format), "-stdout", "-noload", "-nostore", path},
                     runLimits{left, kConverterOutputLimit});
}

bool conversionSettled(const status& failure) {
  return failure.code() == errorCode::badInput || failure.code() == errorCode::tooLarge;
}

result<std::string> officeToHTML(int fd, std::string_view name) {
  auto out = textutil(fd, name, "html");
  if (!out.ok()) return out;
  std::string& html = out.value();
  const std::string lowered = asciiLower(html);
  const size_t open = lowered.find("<body");
  const size_t close = lowered.rfind("</body>");
  if (open == std::string::npos || close == std::string::npos || open >= close) return out;
  const size_t gt = lowered.find('>', open);
  if (gt == std::string::npos || gt >= close) return out;
  return html.substr(gt + 1, close - gt - 1);
}

std::string docxText(int fd) {
  // libzip takes the descriptor it is given and closes it.
  uniqueFd own(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!own) return {};
  int err = 0;
  zip_t* archive = zip_fdopen(own.get(), 0, &err);
  if (!archive) return {};
  own.release();
  paragraphCollector c;
  zip_int64_t index = zip_name_locate(archive, "word/document.xml", 0);
  if (index >= 0) {
    if (zip_file_t* member = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0)) {
      collectParagraphs(member, c);
      zip_fclose(member);
    }
  }
  zip_discard(archive);
  std::string out;
  for (size_t i = 0; i < c.paragraphs.size(); ++i) {
    if (i) out.push_back('\n');
    out.append(c.paragraphs[i]);
  }
  return out;
}

std::string convertedText(const std::string& path, const examinedFile& doc, documentKind kind) {
  // HTML is read and stripped again for every search: that is quick, and caching the text of
  // a few hundred pages would keep tens of MiB resident. The slow conversions are cached.
  if (kind == documentKind::html) return convert(path, doc, kind).value_or(std::string());
  auto& cache = textCache();
  if (auto hit = cache.get(path, doc.st)) return **hit;
  std::optional<std::string> text = convert(path, doc, kind);
  if (!text) return {};
  if (text->size() <= kCacheableText)
    cache.put(path, doc.st, std::make_shared<const std::string>(*text));
  return std::move(*text);
}

void removeConverterLinks() {
  linkRegistry& r = linksInUse();
  std::lock_guard lock(r.mu);
  r.closed = true;
  for (const auto& [folder, link] : r.links) removeLink(folder, link);
  r.links.clear();
}

mtimeCache<std::shared_ptr<const std::string>>& textCache() {
  static mtimeCache<std::shared_ptr<const std::string>> cache(kTextCacheEntries);
  return cache;
}

}  // namespace tavlen
