#include "store/listing.h"

#include <dirent.h>
// The one-shot SHA-1 functions are deprecated in OpenSSL 3 but kept; they stay lean.
#define OPENSSL_API_COMPAT 10101
#include <openssl/sha.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "base/file_io.h"
#include "store/case_fold.h"
#include "store/doc_kind.h"

namespace tavlen {

namespace {

using clock_type = std::chrono::steady_clock;

constexpr size_t kMaxDocuments = 3000;
constexpr int kMaxDepth = 8;
constexpr auto kWalkBudget = std::chrono::milliseconds(2500);
constexpr auto kCacheLifetime = std::chrono::seconds(5);

struct entry {
  std::string name;
  std::string lowered;
  unsigned char type;  // d_type of the entry itself (DT_UNKNOWN resolved with lstat)
};

// Named pipes, sockets and devices are never documents: opening one to read it (for a card or a
// search) could wait forever or never end.
bool isSpecial(unsigned char type) { return type != DT_DIR && type != DT_REG && type != DT_LNK; }

class walker {
 public:
  explicit walker(listing& out) : out_(out), deadline_(clock_type::now() + kWalkBudget) {}

  std::vector<node> walk(const std::string& dir, const std::string& prefix, int depth) {
    std::vector<node> nodes;
    if (depth > kMaxDepth || out_.flat.size() >= kMaxDocuments) {
      out_.truncated = true;
      return nodes;
    }
    if (clock_type::now() > deadline_) {
      out_.truncated = true;
      return nodes;
    }
    std::vector<entry> entries;
    if (!readEntries(dir, entries)) return nodes;
    for (const entry& e : entries) {
      if (isSkippedName(e.name)) continue;
      const std::string full = (dir == "/" ? "" : dir) + "/" + e.name;
      std::string relPath = prefix + e.name;
      const documentKind kind = docKind(e.name);
      if (isSpecial(e.type)) continue;
      bool isDir = e.type == DT_DIR;
      if (e.type == DT_LNK) {
        struct stat st {};
        if (::stat(full.c_str(), &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)))
          continue;
        isDir = S_ISDIR(st.st_mode);
      }
      if (!isDir || kind == documentKind::office) {
        if (!isListableKind(kind)) continue;
        if (out_.flat.size() >= kMaxDocuments) {
          out_.truncated = true;
          break;
        }
        out_.flat.push_back(relPath);
        nodes.push_back(node{false, e.name, std::move(relPath), kind, {}});
        continue;
      }
      std::vector<node> children = walk(full, relPath + "/", depth + 1);
      if (!children.empty())
        nodes.push_back(node{true, e.name, std::move(relPath), {}, std::move(children)});
    }
    return nodes;
  }

 private:
  // The entries of `dir`, sorted: directories (by their own type) first, then by lower-cased
  // name, names equal after lower-casing in byte order.
  static bool readEntries(const std::string& dir, std::vector<entry>& entries) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    while (const dirent* de = ::readdir(d)) {
      std::string name = de->d_name;
      if (name == "." || name == "..") continue;
      unsigned char type = de->d_type;
      if (type == DT_UNKNOWN) {
        struct stat st {};
        if (::lstat(((dir == "/" ? "" : dir) + "/" + name).c_str(), &st) != 0) continue;
        type = S_ISDIR(st.st_mode)   ? DT_DIR
               : S_ISLNK(st.st_mode) ? DT_LNK
               : S_ISREG(st.st_mode) ? DT_REG
                                     : DT_FIFO;
      }
      std::string lowered = foldLower(name);
      entries.push_back(entry{std::move(name), std::move(lowered), type});
    }
    ::closedir(d);
    std::sort(entries.begin(), entries.end(), [](const entry& a, const entry& b) {
      const bool ad = a.type == DT_DIR, bd = b.type == DT_DIR;
      if (ad != bd) return ad;
      if (a.lowered != b.lowered) return a.lowered < b.lowered;
      return a.name < b.name;
    });
    return true;
  }

  listing& out_;
  const clock_type::time_point deadline_;
};

struct cacheSlot {
  std::mutex mu;
  std::string root;
  struct timespec rootMtime {};
  clock_type::time_point built{};
  bool valid = false;  // the build instant is meaningful (cleared by invalidateListing)
  std::shared_ptr<const listing> value;
};

cacheSlot& slot() {
  static cacheSlot s;
  return s;
}

}  // namespace

listing buildListing(const std::string& root) {
  listing out;
  walker w(out);
  std::string dir = root;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  out.tree = w.walk(dir, "", 0);
  out.version = listingVersion(out.flat);
  return out;
}

std::shared_ptr<const listing> listingCached(const std::string& root) {
  struct timespec mtime {};
  struct stat st {};
  if (::stat(root.c_str(), &st) == 0) mtime = st.st_mtim;
  cacheSlot& s = slot();
  std::lock_guard lock(s.mu);
  if (s.value && s.valid && s.root == root && sameMtime(s.rootMtime, mtime) &&
      clock_type::now() - s.built < kCacheLifetime)
    return s.value;
  s.value = std::make_shared<const listing>(buildListing(root));
  s.root = root;
  s.rootMtime = mtime;
  s.built = clock_type::now();
  s.valid = true;
  return s.value;
}

void invalidateListing() {
  cacheSlot& s = slot();
  std::lock_guard lock(s.mu);
  s.valid = false;
}

std::string listingVersion(const std::vector<std::string>& flat) {
  // The one-shot digest functions, not EVP: EVP loads OpenSSL's provider machinery, which
  // costs the idle engine about 2 MB of resident memory.
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA_CTX ctx;
  SHA1_Init(&ctx);
  for (size_t i = 0; i < flat.size(); ++i) {
    if (i) SHA1_Update(&ctx, "\n", 1);
    SHA1_Update(&ctx, flat[i].data(), flat[i].size());
  }
  SHA1_Final(digest, &ctx);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 6; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

}  // namespace tavlen
