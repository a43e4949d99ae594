/*
 * Scans one folder without descending; a listing error ends the search with none, just as an
 * exhausted folder does.
 */
#include "update/find_app.h"

#include <system_error>

namespace kivo {

std::optional<std::filesystem::path> findApp(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const auto& path = it->path();
    if (path.extension() != ".app") continue;
    std::error_code statError;
    // This does not follow links, so a link to a folder is skipped.
    auto status = it->symlink_status(statError);
    if (statError) continue;
    if (status.type() == std::filesystem::file_type::directory) return path;
  }
  return std::nullopt;
}

}  // namespace kivo
