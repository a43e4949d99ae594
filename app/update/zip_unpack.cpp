/*
 * Works in stages: every entry's name, kind and announced size must pass before anything is
 * written, then the entries are unpacked in archive order, then the links are checked, and folder
 * modes are set last. Folders are reached one part at a time from a single open root descriptor,
 * not by a joined path. Unpacking notes the links and folders it makes, and the last two stages
 * work from those notes. The first non-empty text ends the run and goes back to the caller.
 */
#include "update/zip_unpack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "update/link_confinement.h"

namespace kivo {
namespace {

constexpr std::size_t kMaxNameBytes = 4096;
constexpr std::size_t kMaxLinkTargetBytes = 4096;
constexpr std::size_t kCopyChunk = std::size_t{64} << 10;
// For each folder openFolder has to make, less the umask; a folder with an entry of its own gets
// that entry's mode at the end of run().
constexpr mode_t kImplicitFolderMode = 0755;

// Sole owner of a file descriptor, closed on destruction; -1 means none.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    // The swap hands the old descriptor to the expiring source, which closes it.
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};

enum class Kind { file, folder, link };

// One checked archive entry. A successful splitName leaves at least one part, so unpack() may take
// parts.size() - 1 and parts.back(). A link's mode stays 0 and is not used.
struct Entry {
  std::vector<std::string> parts;  // name split at "/", each part a plain name
  Kind kind = Kind::file;
  mode_t mode = 0;
};

// Splits an entry name into plain parts; false for absolute names, empty parts, "." and "..".
bool splitName(std::string_view name, std::vector<std::string>& parts) {
  if (name.empty() || name.size() > kMaxNameBytes || name.front() == '/') return false;
  // One closing slash marks a folder and is dropped: "a/b/" gives a and b, while "a//" still ends
  // in an empty part and is refused.
  if (name.back() == '/') name.remove_suffix(1);
  while (true) {
    std::size_t slash = name.find('/');
    std::string_view part = name.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return false;
    parts.emplace_back(part);
    if (slash == std::string_view::npos) return true;
    name.remove_prefix(slash + 1);
  }
}

std::string describe(const Entry& entry) {
  std::string name;
  for (const auto& part : entry.parts) name += (name.empty() ? "" : "/") + part;
  return name;
}

// The entry's kind and permission bits from its name and its Unix attributes, when it has them.
bool classify(zip_t* archive, zip_uint64_t index, std::string_view name, Entry& entry) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  bool folderName = !name.empty() && name.back() == '/';
  mode_t unixMode = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 &&
      system == ZIP_OPSYS_UNIX) {
    // Unix archives keep the st_mode value in the upper 16 bits of the attributes.
    unixMode = static_cast<mode_t>(attributes >> 16);
  }
  mode_t type = unixMode & S_IFMT;
  // Without a Unix file type the name alone decides: a closing slash means a folder, anything else
  // a file.
  if (type == 0) type = folderName ? S_IFDIR : S_IFREG;
  if (folderName && type != S_IFDIR) return false;
  if (type == S_IFDIR) {
    entry.kind = Kind::folder;
    // The owner always keeps full access, since the folder is opened again later to put entries in
    // it and to set its mode: 0555 becomes 0755. Masking with 0777 drops the set-id and sticky
    // bits.
    entry.mode = ((unixMode & 0777) ? (unixMode & 0777) : 0755) | 0700;
  } else if (type == S_IFREG) {
    entry.kind = Kind::file;
    entry.mode = (unixMode & 0777) ? (unixMode & 0777) : 0644;
  } else if (type == S_IFLNK) {
    entry.kind = Kind::link;
  } else {
    return false;
  }
  return true;
}

// Opens the folder made of `parts` below `root`, creating missing folders; never follows a link.
Fd openFolder(int root, const std::vector<std::string>& parts, std::size_t count) {
  // A duplicate, so that closing it leaves the caller's root open; with count 0 it is the result
  // itself.
  Fd at(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  for (std::size_t i = 0; i < count && at.ok(); ++i) {
    const char* part = parts[i].c_str();
    // EEXIST also comes back for a file or a link of that name; the openat below refuses both
    // through O_DIRECTORY and O_NOFOLLOW.
    if (::mkdirat(at.get(), part, kImplicitFolderMode) != 0 && errno != EEXIST) return Fd();
    // The right side runs first, so the parent is still open while its child is opened, and is
    // closed after the assignment.
    at = Fd(::openat(at.get(), part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return at;
}

class Unpacker {
 public:
  Unpacker(zip_t* archive, int root, const std::filesystem::path& folder,
           const UnpackLimits& limits)
      : archive_(archive), root_(root), folder_(folder), limits_(limits) {}

  std::string run() {
    zip_int64_t count = zip_get_num_entries(archive_, 0);
    if (count <= 0) return count < 0 ? "unreadable archive" : "empty archive";
    if (static_cast<std::uint64_t>(count) > limits_.maxEntries) return "too many entries";
    std::vector<Entry> entries;
    std::uint64_t announced = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
      zip_stat_t st;
      zip_stat_init(&st);
      if (zip_stat_index(archive_, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
          !(st.valid & ZIP_STAT_SIZE)) {
        return "unreadable entry";
      }
      Entry entry;
      if (!splitName(st.name, entry.parts)) return std::string("bad name: ") + st.name;
      if (!classify(archive_, i, st.name, entry)) return std::string("bad kind: ") + st.name;
      // These are the sizes the archive states; unpack() counts the real bytes against the same
      // limit.
      announced += st.size;
      if (announced > limits_.maxTotalBytes) return "too large";
      entries.push_back(std::move(entry));
    }
    for (zip_uint64_t i = 0; i < entries.size(); ++i) {
      if (auto why = unpack(i, entries[i]); !why.empty()) return why + ": " + describe(entries[i]);
    }
    // Checked once all entries are in place, because a target may be an entry that comes later in
    // the archive. Until then openFolder goes through none of these links.
    for (const auto& link : links_) {
      if (!linkStaysInside(folder_, link)) return "link leads outside: " + link.string();
    }
    // Reverse archive order, so when a folder is listed twice the mode of its first entry is set
    // last and stays.
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
      Fd folder = openFolder(root_, it->parts, it->parts.size());
      if (!folder.ok() || ::fchmod(folder.get(), it->mode) != 0) return "cannot set mode";
    }
    return {};
  }

 private:
  std::string unpack(zip_uint64_t index, const Entry& entry) {
    std::size_t parents = entry.parts.size() - 1;
    if (entry.kind == Kind::folder) {
      Fd folder = openFolder(root_, entry.parts, entry.parts.size());
      if (!folder.ok()) return "cannot make folder";
      folders_.push_back(entry);
      return {};
    }
    Fd parent = openFolder(root_, entry.parts, parents);
    if (!parent.ok()) return "cannot make folder";
    ZipFile data(zip_fopen_index(archive_, index, 0));
    if (!data) return "cannot read entry";
    const std::string& name = entry.parts.back();
    if (entry.kind == Kind::link) {
      std::string target;
      if (!readAll(data.get(), target, kMaxLinkTargetBytes)) return "bad link";
      if (target.empty() || target.find('\0') != std::string::npos || target.front() == '/') {
        return "bad link target";
      }
      // Fails when the name exists already, so a link replaces nothing.
      if (::symlinkat(target.c_str(), parent.get(), name.c_str()) != 0) return "cannot make link";
      std::filesystem::path link;
      for (const auto& part : entry.parts) link /= part;
      links_.push_back(link);
      return {};
    }
    // O_EXCL refuses a name that is already there, from an earlier entry or from before the call.
    // The file stays private to the owner while it is being filled.
    Fd out(::openat(parent.get(), name.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.ok()) return "cannot create file";
    std::vector<char> buffer(kCopyChunk);
    for (;;) {
      zip_int64_t n = zip_fread(data.get(), buffer.data(), buffer.size());
      if (n < 0) return "corrupt entry";
      if (n == 0) break;
      // Adds up over all entries: with a limit of 100 bytes, a second file of 60 is refused at
      // 120, before that chunk is written.
      written_ += static_cast<std::uint64_t>(n);
      if (written_ > limits_.maxTotalBytes) return "too large";
      // write may take fewer bytes than it was given, so the rest is offered again.
      for (zip_int64_t done = 0; done < n;) {
        ssize_t w = ::write(out.get(), buffer.data() + done, static_cast<std::size_t>(n - done));
        if (w < 0) {
          if (errno == EINTR) continue;
          return "cannot write file";
        }
        done += w;
      }
    }
    // fchmod is not subject to the umask, so the entry's bits arrive exactly. Coming last, it can
    // also make the file read-only without hindering the writes.
    if (::fchmod(out.get(), entry.mode) != 0) return "cannot set mode";
    return {};
  }

  bool readAll(zip_file_t* data, std::string& out, std::size_t limit) {
    char buffer[512];
    for (;;) {
      zip_int64_t n = zip_fread(data, buffer, sizeof buffer);
      if (n < 0) return false;
      if (n == 0) return true;
      out.append(buffer, static_cast<std::size_t>(n));
      written_ += static_cast<std::uint64_t>(n);
      // Tested after the append, so a text of exactly `limit` bytes passes and `out` overshoots by
      // at most one buffer before the refusal.
      if (out.size() > limit) return false;
    }
  }

  zip_t* archive_;
  int root_;
  std::filesystem::path folder_;
  UnpackLimits limits_;
  std::uint64_t written_ = 0;
  std::vector<std::filesystem::path> links_;
  std::vector<Entry> folders_;
};

}  // namespace

std::string unpackZip(std::span<const std::uint8_t> archive, const std::filesystem::path& folder,
                      const UnpackLimits& limits) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves the bytes with the caller: libzip does not free them, and they must outlive
  // `zip`.
  zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
  if (!source) {
    zip_error_fini(&error);
    return "cannot read archive";
  }
  std::unique_ptr<zip_t, ZipCloser> zip(
      zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
  zip_error_fini(&error);
  if (!zip) {
    // The open takes over the source only when it succeeds, so after a failure it must be freed
    // here.
    zip_source_free(source);
    return "not a ZIP archive";
  }
  // The folder must exist already, and its last path element must not be a link.
  Fd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!root.ok()) return "cannot open folder";
  return Unpacker(zip.get(), root.get(), folder, limits).run();
}

}  // namespace kivo
