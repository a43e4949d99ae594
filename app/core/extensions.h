// The extension sets that decide how an opened path is treated: fonts are imported, bundle
// directories are documents, readable extensions are documents. Lower case, without the dot.
#pragma once

#include <array>
#include <string_view>

namespace kivo {

inline constexpr std::array<std::string_view, 4> kFontExtensions = {"ttf", "otf", "woff", "woff2"};

inline constexpr std::array<std::string_view, 2> kBundleExtensions = {"rtfd", "webarchive"};

inline constexpr std::array<std::string_view, 62> kReadableExtensions = {
    "md",     "markdown",   "mdx",  "pdf",  "docx", "doc",    "rtf",  "rtfd", "odt",
    "wordml", "webarchive", "html", "htm",  "csv",  "tsv",    "txt",  "text", "log",
    "rst",    "adoc",       "org",  "tex",  "json", "jsonl",  "yaml", "yml",  "toml",
    "ini",    "cfg",        "conf", "xml",  "py",   "js",     "mjs",  "ts",   "tsx",
    "jsx",    "go",         "rs",   "java", "kt",   "swift",  "c",    "h",    "cpp",
    "hpp",    "cs",         "rb",   "php",  "sh",   "zsh",    "bash", "sql",  "css",
    "scss",   "lua",        "r",    "dart", "vue",  "svelte", "diff", "patch"};

template <std::size_t N>
constexpr bool contains(const std::array<std::string_view, N>& set, std::string_view extension) {
  for (const auto entry : set) {
    if (entry == extension) return true;
  }
  return false;
}

}  // namespace kivo
