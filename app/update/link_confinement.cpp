/*
 * Resolves a link by hand, one path component at a time, instead of asking the system for the
 * final path. Components still to visit wait in a queue, and each link met puts its target's parts
 * at the front.
 */
#include "update/link_confinement.h"

#include <deque>
#include <string>
#include <system_error>
#include <vector>

namespace kivo {
namespace {

constexpr int kMaxLinkHops = 40;  // as the system's own limit on nested links

void prependTarget(std::deque<std::string>& pending, const std::filesystem::path& target) {
  std::vector<std::string> parts;
  for (const auto& part : target) parts.push_back(part.string());
  pending.insert(pending.begin(), parts.begin(), parts.end());
}

std::filesystem::path joined(const std::filesystem::path& root,
                             const std::vector<std::string>& parts) {
  std::filesystem::path p = root;
  for (const auto& part : parts) p /= part;
  return p;
}

}  // namespace

bool linkStaysInside(const std::filesystem::path& root, const std::filesystem::path& link) {
  std::vector<std::string> at;  // components of a real, link-free place below root
  for (const auto& part : link.parent_path()) at.push_back(part.string());
  std::deque<std::string> pending{link.filename().string()};
  int hops = 0;
  while (!pending.empty()) {
    std::string part = pending.front();
    pending.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // For a link a/l, the target ../x ends at x and passes; ../../x finds nothing left to pop
      // and is refused.
      if (at.empty()) return false;
      at.pop_back();
      continue;
    }
    at.push_back(part);
    std::error_code ec;
    auto here = joined(root, at);
    // A missing entry is not a symlink either, so a dangling link whose path stays below root is
    // accepted.
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(here, ec))) continue;
    // Two links pointing at each other would never empty the queue; the 41st hop ends the walk.
    if (++hops > kMaxLinkHops) return false;
    auto target = std::filesystem::read_symlink(here, ec);
    if (ec || target.empty() || target.is_absolute()) return false;
    // A relative target starts from the folder holding the link, so the link's own name is dropped
    // first.
    at.pop_back();
    prependTarget(pending, target);
  }
  return true;
}

}  // namespace kivo
