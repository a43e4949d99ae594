#include "converter/office_sandbox.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

// Newer kernels know this right; older headers lack its name.
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif

namespace tavlen {

namespace {

constexpr uint64_t kReadRights =
    LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
// The rights a rule on a single file (not a folder) may carry.
constexpr uint64_t kFileRights = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE |
                                 LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_TRUNCATE;

// What a conversion reads of the system: programs and libraries, LibreOffice's settings, fonts
// and their cache, user and group names, the time zone, the kernel's process and processor
// information, and random numbers. Paths a system lacks are left out.
constexpr const char* kReadable[] = {"/usr",
                                     "/bin",
                                     "/sbin",
                                     "/lib",
                                     "/lib32",
                                     "/lib64",
                                     "/libx32",
                                     "/etc/ld.so.cache",
                                     "/etc/fonts",
                                     "/etc/locale.alias",
                                     "/etc/libreoffice",
                                     "/etc/passwd",
                                     "/etc/group",
                                     "/etc/nsswitch.conf",
                                     "/etc/localtime",
                                     "/etc/gnutls",
                                     "/var/cache/fontconfig",
                                     "/var/lib/libreoffice",
                                     "/var/spool/libreoffice",
                                     "/proc",
                                     "/sys/devices/system/cpu",
                                     "/dev/urandom",
                                     "/dev/random"};
constexpr const char* kWritable[] = {"/dev/null"};
// LibreOffice makes its single-instance pipe, a socket, in /tmp (else /var/tmp) whatever TMPDIR
// says, and removes it again (a stale one too); it may make sockets and remove entries there,
// but neither read nor write anything.
constexpr const char* kPipeFolders[] = {"/tmp", "/var/tmp"};
constexpr uint64_t kPipeRights = LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_REMOVE_FILE;

// Every file system right the running kernel's Landlock knows (its first version thirteen, the
// second adds moving files between folders, the third truncating); 0 when it has none.
result<uint64_t> handledRights() {
  const long abi =
      ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (abi < 0) {
    if (errno == ENOSYS || errno == EOPNOTSUPP) return uint64_t{0};
    return status::fromErrno("Landlock", errno);
  }
  uint64_t rights = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;
  if (abi >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
  if (abi >= 3) rights |= LANDLOCK_ACCESS_FS_TRUNCATE;
  return rights;
}

status allow(int ruleset, const std::string& path, uint64_t rights) {
  const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return status::success();
    return status::fromErrno("Landlock: " + path, errno);
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode)) rights &= kFileRights;
  landlock_path_beneath_attr rule{rights, fd};
  const long rc = ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
  const int err = errno;
  ::close(fd);
  if (rc != 0) return status::fromErrno("Landlock: " + path, err);
  return status::success();
}

// LibreOffice's own installation: the folder of its program, and for the usual layout
// (".../program/soffice") the installation around that folder.
std::string installation(const std::string& office) {
  std::error_code ec;
  std::filesystem::path real = std::filesystem::canonical(office, ec);
  if (ec) return {};
  std::filesystem::path dir = real.parent_path();
  return dir.filename() == "program" ? dir.parent_path().string() : dir.string();
}

}  // namespace

result<officeSandbox> officeSandbox::make(const std::string& folder, const std::string& office) {
  auto handled = handledRights();
  if (!handled.ok()) return handled.error();
  const uint64_t all = handled.value();
  if (all == 0) return officeSandbox(-1);
  landlock_ruleset_attr attr{all};
  const int fd = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0));
  if (fd < 0) return status::fromErrno("Landlock", errno);
  officeSandbox box(fd);
  status st = allow(fd, folder, all);
  for (const char* path : kReadable)
    if (st.ok()) st = allow(fd, path, kReadRights & all);
  for (const char* path : kWritable)
    if (st.ok()) st = allow(fd, path, all);
  for (const char* path : kPipeFolders)
    if (st.ok()) st = allow(fd, path, kPipeRights);
  if (const std::string own = installation(office); st.ok() && !own.empty())
    st = allow(fd, own, kReadRights & all);
  if (!st.ok()) return st;
  return box;
}

officeSandbox::officeSandbox(officeSandbox&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

officeSandbox::~officeSandbox() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace tavlen
