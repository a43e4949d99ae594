// An app bundle's Info.plist as the updater reads it: its string members and its arrays of
// strings. Reading is bounded and never throws; used on any thread.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kivo {

struct BundleInfo {
  std::map<std::string, std::string> strings;             // members whose value is a string
  std::map<std::string, std::vector<std::string>> lists;  // arrays, with their string items

  // The member's value when it is a string.
  std::optional<std::string> string(const std::string& key) const;
};

// Reads an XML or binary property list whose top level is a dictionary; none when the file is
// missing, larger than kMaxInfoPlistBytes or not such a list.
std::optional<BundleInfo> readBundleInfo(const std::filesystem::path& plist);

inline constexpr std::size_t kMaxInfoPlistBytes = 1 << 20;

// "Contents/Info.plist" inside a bundle.
std::filesystem::path infoPlistOf(const std::filesystem::path& bundle);

}  // namespace kivo
