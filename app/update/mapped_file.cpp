/*
 * Opens a file without following a link in the last path component, checks its type and size on
 * the open descriptor, and returns a mapping with a single owner.
 */
#include "update/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace kivo {

std::optional<MappedFile> MappedFile::open(const std::filesystem::path& file,
                                           std::uint64_t maxBytes) {
  int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  std::optional<MappedFile> mapped;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<std::uint64_t>(st.st_size) <= maxBytes) {
    auto size = static_cast<std::size_t>(st.st_size);
    // mmap refuses a length of zero, so an empty file becomes a null pointer with size 0, which
    // the destructor skips.
    if (size == 0) {
      mapped.emplace(MappedFile(nullptr, 0));
    } else if (void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
               data != MAP_FAILED) {
      mapped.emplace(MappedFile(static_cast<const std::uint8_t*>(data), size));
    }
  }
  ::close(fd);
  return mapped;
}

// The source is left null, so destroying the temporaries made in open does not unmap the bytes.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile::~MappedFile() {
  if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

}  // namespace kivo
