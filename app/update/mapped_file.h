// A regular file mapped read-only into memory, so that a large package is hashed, verified and
// unpacked from the same bytes without being copied onto the heap.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace kivo {

class MappedFile {
 public:
  // None when the file cannot be opened, is not a regular file or is larger than `maxBytes`.
  static std::optional<MappedFile> open(const std::filesystem::path& file, std::uint64_t maxBytes);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&&) = delete;
  ~MappedFile();

  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  MappedFile(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  const std::uint8_t* data_;
  std::size_t size_;
};

}  // namespace kivo
