/*
 * Turns a property list into plain maps with libplist: the file is read into memory up to a limit,
 * parsed into a tree, and the strings and arrays of its top dictionary are copied out. Values of
 * other types are left out without an error. The tree is freed on return, so the result holds
 * copies and nothing that points into it.
 */
#include "update/bundle_info.h"

#include <plist/plist.h>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace kivo {
namespace {

struct PlistFree {
  void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;

std::optional<std::string> stringValue(plist_t node) {
  if (plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  char* text = nullptr;
  plist_get_string_val(node, &text);
  if (!text) return std::nullopt;
  std::string value(text);
  std::free(text);
  return value;
}

std::optional<std::string> readBounded(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data;
  // One byte beyond the limit is asked for: a file of exactly 1048576 bytes passes, while a longer
  // one fills the extra byte and is refused below.
  data.resize(kMaxInfoPlistBytes + 1);
  in.read(data.data(), static_cast<std::streamsize>(data.size()));
  // A shorter file ends the read with eof and fail set, which is normal here; gcount then tells
  // its real size.
  if (in.bad()) return std::nullopt;
  data.resize(static_cast<std::size_t>(in.gcount()));
  if (data.size() > kMaxInfoPlistBytes) return std::nullopt;
  return data;
}

}  // namespace

std::optional<std::string> BundleInfo::string(const std::string& key) const {
  auto it = strings.find(key);
  if (it == strings.end()) return std::nullopt;
  return it->second;
}

std::optional<BundleInfo> readBundleInfo(const std::filesystem::path& plist) {
  auto data = readBounded(plist);
  if (!data || data->empty()) return std::nullopt;
  plist_t parsed = nullptr;
  plist_from_memory(data->data(), static_cast<std::uint32_t>(data->size()), &parsed);
  PlistPtr root(parsed);
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;

  BundleInfo info;
  plist_dict_iter it = nullptr;
  plist_dict_new_iter(root.get(), &it);
  for (;;) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(root.get(), it, &key, &value);
    // After the last member the key stays null. Each key is a copy to free here, while the value
    // still belongs to the tree.
    if (!key) break;
    std::string name(key);
    std::free(key);
    if (auto text = stringValue(value)) {
      info.strings[name] = *text;
    } else if (plist_get_node_type(value) == PLIST_ARRAY) {
      // The list is created before its items are looked at, so an array without strings appears as
      // an empty list. Items of other types are skipped, which shifts later ones forward.
      auto& items = info.lists[name];
      for (std::uint32_t i = 0; i < plist_array_get_size(value); ++i) {
        if (auto item = stringValue(plist_array_get_item(value, i))) items.push_back(*item);
      }
    }
  }
  std::free(it);
  return info;
}

std::filesystem::path infoPlistOf(const std::filesystem::path& bundle) {
  return bundle / "Contents" / "Info.plist";
}

}  // namespace kivo
