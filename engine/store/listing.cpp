#include "store/listing.h"

#include <dirent.h>
#include <fcntl.h>
// The one-shot SHA-1 functions are deprecated in OpenSSL 3 but kept; they stay lean.
#define OPENSSL_API_COMPAT 10101
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "base/confined_open.h"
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

documentFacts factsOf(const struct stat& st) {
  return documentFacts{static_cast<int64_t>(st.st_size), st.st_dev, st.st_ino};
}

// A folder being read; its descriptor names the entries for their facts.
class openFolder {
 public:
  explicit openFolder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && !(d_ = ::fdopendir(fd))) ::close(fd);
  }
  ~openFolder() {
    if (d_) ::closedir(d_);
  }
  openFolder(const openFolder&) = delete;
  openFolder& operator=(const openFolder&) = delete;

  DIR* get() const { return d_; }
  int fd() const { return ::dirfd(d_); }

 private:
  DIR* d_ = nullptr;
};

class walker {
 public:
  walker(walkedTree& out, treeRoot tree)
      : out_(out), tree_(tree), deadline_(clock_type::now() + kWalkBudget) {}

  // `viaLink`: the folder was reached through a symbolic link, so its entries' facts are taken
  // by an open beneath the root, as the search would open them.
  std::vector<node> walk(const std::string& dir, const std::string& prefix, int depth,
                         bool viaLink) {
    std::vector<node> nodes;
    if (depth > kMaxDepth || out_.list.flat.size() >= kMaxDocuments) {
      out_.list.truncated = true;
      return nodes;
    }
    if (clock_type::now() > deadline_) {
      out_.list.truncated = true;
      return nodes;
    }
    openFolder folder(dir);
    if (!folder.get()) return nodes;
    const std::vector<entry> entries = readEntries(folder);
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
        if (out_.list.flat.size() >= kMaxDocuments) {
          out_.list.truncated = true;
          break;
        }
        out_.facts.push_back(viaLink || e.type == DT_LNK ? factsInTree(relPath)
                                                         : factsAt(folder.fd(), e.name));
        out_.list.flat.push_back(relPath);
        nodes.push_back(node{false, e.name, std::move(relPath), kind, {}});
        continue;
      }
      const bool linked = viaLink || e.type == DT_LNK;
      out_.linkedFolders = out_.linkedFolders || linked;
      std::vector<node> children = walk(full, relPath + "/", depth + 1, linked);
      if (!children.empty())
        nodes.push_back(node{true, e.name, std::move(relPath), {}, std::move(children)});
    }
    return nodes;
  }

 private:
  // The entries of the folder, sorted: directories (by their own type) first, then by
  // lower-cased name, names equal after lower-casing in byte order.
  static std::vector<entry> readEntries(const openFolder& folder) {
    std::vector<entry> entries;
    while (const dirent* de = ::readdir(folder.get())) {
      std::string name = de->d_name;
      if (name == "." || name == "..") continue;
      unsigned char type = de->d_type;
      if (type == DT_UNKNOWN) {
        struct stat st {};
        if (::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISDIR(st.st_mode)   ? DT_DIR
               : S_ISLNK(st.st_mode) ? DT_LNK
               : S_ISREG(st.st_mode) ? DT_REG
                                     : DT_FIFO;
      }
      std::string lowered = foldLower(name);
      entries.push_back(entry{std::move(name), std::move(lowered), type});
    }
    std::sort(entries.begin(), entries.end(), [](const entry& a, const entry& b) {
      const bool ad = a.type == DT_DIR, bd = b.type == DT_DIR;
      if (ad != bd) return ad;
      if (a.lowered != b.lowered) return a.lowered < b.lowered;
      return a.name < b.name;
    });
    return entries;
  }

  // An entry that is no link, in a folder reached without one: what its name holds.
  static documentFacts factsAt(int dirFd, const std::string& name) {
    struct stat st {};
    return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? factsOf(st)
                                                                         : documentFacts{};
  }

  // A link, or an entry reached through one: what the link leads to, when that lies in the tree.
  documentFacts factsInTree(const std::string& relPath) const {
    struct stat st {};
    auto fd = openInTree(tree_, relPath, O_PATH);
    return fd.ok() && ::fstat(fd.value().get(), &st) == 0 ? factsOf(st) : documentFacts{};
  }

  walkedTree& out_;
  const treeRoot tree_;
  const clock_type::time_point deadline_;
};

struct cacheSlot {
  std::mutex mu;
  std::string root;
  struct timespec rootMtime {};
  clock_type::time_point built{};
  bool valid = false;  // the build instant is meaningful (cleared by invalidateListing)
  std::shared_ptr<const listing> value;
  std::shared_ptr<const std::vector<documentFacts>> facts;  // parallel to value->flat
  bool linkedFolders = false;
};

cacheSlot& slot() {
  static cacheSlot s;
  return s;
}

// Whether the slot serves `root` now; the slot's mutex is held.
bool fresh(const cacheSlot& s, const std::string& root, const struct timespec& mtime) {
  return s.value && s.valid && s.root == root && sameMtime(s.rootMtime, mtime) &&
         clock_type::now() - s.built < kCacheLifetime;
}

}  // namespace

walkedTree buildListing(const std::string& root) {
  walkedTree out;
  std::string dir = root;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  auto rootFd = openRootDir(dir);
  walker w(out, treeRoot{dir, rootFd.ok() ? rootFd.value().get() : -1});
  out.list.tree = w.walk(dir, "", 0, false);
  out.list.version = listingVersion(out.list.flat);
  return out;
}

std::shared_ptr<const listing> listingCached(const std::string& root) {
  return documentsCached(root).list;
}

listedDocuments documentsCached(const std::string& root) {
  struct timespec mtime {};
  struct stat st {};
  if (::stat(root.c_str(), &st) == 0) mtime = st.st_mtim;
  cacheSlot& s = slot();
  std::lock_guard lock(s.mu);
  if (!fresh(s, root, mtime)) {
    walkedTree walked = buildListing(root);
    s.value = std::make_shared<const listing>(std::move(walked.list));
    s.facts = std::make_shared<const std::vector<documentFacts>>(std::move(walked.facts));
    s.linkedFolders = walked.linkedFolders;
    s.root = root;
    s.rootMtime = mtime;
    s.built = clock_type::now();
    s.valid = true;
  }
  return {s.value, s.facts};
}

void invalidateListing() {
  cacheSlot& s = slot();
  std::lock_guard lock(s.mu);
  s.valid = false;
}

void noteFileSaved(const struct stat& before, const struct stat& after, bool listable) {
  cacheSlot& s = slot();
  std::lock_guard lock(s.mu);
  if (!s.valid || !s.facts) return;
  // The rename parted the file from its other names, which keep the old content.
  if (before.st_nlink > 1) {
    s.valid = false;
    return;
  }
  auto facts = std::make_shared<std::vector<documentFacts>>(*s.facts);
  bool known = false;
  // A walk after the rename that met the new file already lists it by its new identity.
  auto is = [](const documentFacts& f, const struct stat& st) {
    return f.dev == st.st_dev && f.ino == st.st_ino;
  };
  for (documentFacts& f : *facts) {
    if (!is(f, before) && !is(f, after)) continue;
    f = factsOf(after);
    known = true;
  }
  if (known)
    s.facts = std::move(facts);
  else if (listable)
    s.valid = false;
}

void noteCreated(std::string_view rel, bool folder) {
  int folders = 0;
  bool bundle = false;
  std::string_view last;
  for (std::string_view rest = rel; !rest.empty();) {
    const size_t slash = rest.find('/');
    last = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (last.empty()) continue;
    ++folders;
    bundle = bundle || docKind(last) == documentKind::office;
  }
  if (!folder) --folders;
  cacheSlot& s = slot();
  std::lock_guard lock(s.mu);
  if (!s.valid || !s.value) return;
  const bool document = !folder && isListableKind(docKind(last));
  if (document || bundle || folders > kMaxDepth || s.linkedFolders ||
      s.value->flat.size() >= kMaxDocuments)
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
