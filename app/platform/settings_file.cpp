/*
 * Holds the settings as a JSON object in memory, filled from the file once, at construction. The
 * getters read only that object and check the stored type; the setters all pass through set, which
 * changes it and has write save it whole. Changes made to the file by others meanwhile are
 * therefore not seen, and the next save replaces them.
 */
#include "platform/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

namespace kivo {
namespace {

constexpr std::uintmax_t kSettingsFileLimit = 1 << 20;

nlohmann::json readObject(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error || size > kSettingsFileLimit) return nlohmann::json::object();
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // With exceptions off, malformed text parses to a discarded value, which is no object and so
  // ends as empty settings.
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  return parsed.is_object() ? parsed : nlohmann::json::object();
}

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// A write may take only part of the data, so each round resumes at done. An interrupted call is
// repeated, while a result of 0 counts as failure and cannot loop forever.
bool writeAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string settingsFilePath(const char* xdgConfigHome, const std::string& home) {
  const std::string base = xdgConfigHome != nullptr && xdgConfigHome[0] == '/'
                               ? std::string(xdgConfigHome)
                               : home + "/.config";
  return base + "/Kivo/settings.json";
}

// path_ is declared before values_, so it is already set when readObject uses it; swapping the
// members would break this.
SettingsFile::SettingsFile(std::string path) : path_(std::move(path)), values_(readObject(path_)) {}

std::optional<std::string> SettingsFile::text(const std::string& key) const {
  const auto it = values_.find(key);
  if (it == values_.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<bool> SettingsFile::boolean(const std::string& key) const {
  const auto it = values_.find(key);
  if (it == values_.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

// All four members must be integers, so a width of 800.0 or a missing "y" gives no frame at all.
std::optional<Rect> SettingsFile::frame(const std::string& key) const {
  const auto it = values_.find(key);
  if (it == values_.end() || !it->is_object()) return std::nullopt;
  Rect rect;
  for (const auto& [name, field] :
       {std::pair{"x", &rect.x}, std::pair{"y", &rect.y}, std::pair{"width", &rect.width},
        std::pair{"height", &rect.height}}) {
    const auto member = it->find(name);
    if (member == it->end() || !member->is_number_integer()) return std::nullopt;
    const auto value = member->get<std::int64_t>();
    if (value < -(1 << 20) || value > (1 << 20)) return std::nullopt;
    *field = static_cast<int>(value);
  }
  // Only the size must be positive; x and y may be negative, as on a screen left of the main one.
  if (rect.width <= 0 || rect.height <= 0) return std::nullopt;
  return rect;
}

void SettingsFile::setText(const std::string& key, const std::string& value) { set(key, value); }

void SettingsFile::setBoolean(const std::string& key, bool value) { set(key, value); }

void SettingsFile::setFrame(const std::string& key, const Rect& value) {
  set(key, {{"x", value.x}, {"y", value.y}, {"width", value.width}, {"height", value.height}});
}

void SettingsFile::set(const std::string& key, nlohmann::json value) {
  const auto it = values_.find(key);
  if (it != values_.end() && *it == value) return;
  values_[key] = std::move(value);
  // A failed save leaves the new value in memory, and the next change writes it along with the
  // rest.
  if (const auto failure = write()) std::cerr << "Kivo: settings not saved: " << *failure << "\n";
}

std::optional<std::string> SettingsFile::write() const {
  const std::filesystem::path target(path_);
  std::error_code error;
  std::filesystem::create_directories(target.parent_path(), error);
  if (error) return target.parent_path().string() + ": " + error.message();

  // Names that are not valid UTF-8 are written with U+FFFD rather than failing the whole file.
  const std::string data =
      values_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  // Made beside the target so that the rename stays within one file system and replaces the old
  // file in one step.
  std::string temporary = path_ + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return systemError(temporary);
  // The data is flushed before the rename, so the final name does not come to stand for content
  // still unwritten.
  const bool written = writeAll(fd, data) && ::fsync(fd) == 0;
  // The message is built before close, which may change errno.
  const std::string failure = written ? "" : systemError(temporary);
  ::close(fd);
  if (!written || ::rename(temporary.c_str(), path_.c_str()) != 0) {
    const std::string message = written ? systemError(path_) : failure;
    ::unlink(temporary.c_str());
    return message;
  }
  return std::nullopt;
}

}  // namespace kivo
