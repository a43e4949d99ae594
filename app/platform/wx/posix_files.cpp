/*
 * Wraps `std::filesystem` so that its failures come back as values. Lookups answer with `missing`
 * or an empty optional, while `makeDirectories` and `copy` return an error text, so there an empty
 * optional means success. `remove` reports nothing.
 */
#include "platform/wx/posix_files.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace kivo {

namespace fs = std::filesystem;

FileKind PosixFiles::kind(const std::string& path) {
  std::error_code ec;
  fs::file_status st = fs::status(path, ec);
  if (ec || !fs::exists(st)) return FileKind::missing;
  return fs::is_directory(st) ? FileKind::directory : FileKind::file;
}

std::optional<std::string> PosixFiles::readSmall(const std::string& path, std::size_t maxBytes) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec) || ec) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  // Room for one byte over the limit tells a file that fits from one too long: with `maxBytes` 10,
  // an 11-byte file reads 11 and is refused.
  text.resize(maxBytes + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer sets the fail bit too, so only `bad` counts.
  if (in.bad()) return std::nullopt;
  auto got = static_cast<std::size_t>(in.gcount());
  if (got > maxBytes) return std::nullopt;
  text.resize(got);
  return text;
}

void PosixFiles::remove(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

std::optional<std::string> PosixFiles::makeDirectories(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return ec.message();
  if (!fs::is_directory(path, ec))
    return std::make_error_code(std::errc::not_a_directory).message();
  return std::nullopt;
}

std::optional<std::string> PosixFiles::copy(const std::string& from, const std::string& to) {
  std::error_code ec;
  if (!fs::is_regular_file(from, ec)) {
    return (ec ? ec : std::make_error_code(std::errc::invalid_argument)).message();
  }
  // Written beside the target first, so a failed copy never leaves half a file under its name.
  std::string temp = to + ".part-" + std::to_string(getpid());
  fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec);
  // Both names lie in one folder, so the rename replaces the target in one step.
  if (!ec) fs::rename(temp, to, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return ec.message();
  }
  return std::nullopt;
}

}  // namespace kivo
