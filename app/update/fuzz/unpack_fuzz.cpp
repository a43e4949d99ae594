// The package unpacker on arbitrary archives: an odd first input byte makes the rest the
// archive itself, an even one a list of entries built into a well-formed archive (each entry
// two bytes of Unix mode, file type included, then its name up to a line feed and its content
// or link target up to a NUL), so that names, kinds, modes and links are reached past the
// archive checks. Nothing is ever written outside the target folder, and when the unpacking
// succeeds every link in it resolves inside it.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "update/zip_unpack.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxEntries = 16;
constexpr std::string_view kSentinel = "left alone";

// The archive the entry list describes; entries libzip refuses (a repeated name, say) are
// left out.
std::vector<std::uint8_t> archiveOf(std::string_view spec) {
  const std::string path = fuzz::scratchDir() + "/built.zip";
  ::unlink(path.c_str());
  int err = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  fuzz::check(zip != nullptr, "cannot make an archive");
  std::deque<std::string> contents;  // read by libzip when the archive is closed
  for (size_t n = 0; spec.size() >= 2 && n < kMaxEntries; ++n) {
    const auto mode = static_cast<zip_uint32_t>(static_cast<unsigned char>(spec[0]) << 8 |
                                                static_cast<unsigned char>(spec[1]));
    spec.remove_prefix(2);
    const size_t lf = spec.find('\n');
    const std::string name(spec.substr(0, lf));
    spec.remove_prefix(lf == std::string_view::npos ? spec.size() : lf + 1);
    const size_t nul = spec.find('\0');
    contents.emplace_back(spec.substr(0, nul));
    spec.remove_prefix(nul == std::string_view::npos ? spec.size() : nul + 1);
    zip_int64_t index = -1;
    if (S_ISDIR(mode)) {
      index = zip_dir_add(zip, name.c_str(), ZIP_FL_ENC_UTF_8);
    } else if (zip_source_t* data =
                   zip_source_buffer(zip, contents.back().data(), contents.back().size(), 0)) {
      index = zip_file_add(zip, name.c_str(), data, ZIP_FL_ENC_UTF_8);
      if (index < 0) zip_source_free(data);
    }
    if (index >= 0)
      zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       mode << 16);
  }
  if (zip_close(zip) != 0) {
    zip_discard(zip);
    return {};
  }
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
}

std::string realPath(const fs::path& p) {
  char buf[PATH_MAX];
  return ::realpath(p.c_str(), buf) ? std::string(buf) : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const fs::path box = fuzz::scratchDir() + "/box";
  static const fs::path folder = box / "out";
  fuzz::freshDir(box.string());
  fuzz::freshDir(folder.string());
  fuzz::writeFile((box / "sentinel").string(), kSentinel);

  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::uint8_t> archive;
  if (data[0] & 1)
    archive.assign(rest.begin(), rest.end());
  else
    archive = archiveOf(rest);
  const std::string refused =
      kivo::unpackZip(std::span<const std::uint8_t>(archive), folder,
                      kivo::UnpackLimits{.maxEntries = 64, .maxTotalBytes = 1 << 20});

  size_t top = 0;
  for (const auto& entry : fs::directory_iterator(box)) {
    (void)entry;
    ++top;
  }
  fuzz::check(top == 2, "the unpacker made something beside its folder");
  std::error_code ec;
  fuzz::check(fs::is_regular_file(fs::symlink_status(box / "sentinel")) &&
                  fs::file_size(box / "sentinel", ec) == kSentinel.size(),
              "the unpacker changed a file beside its folder");
  if (!refused.empty()) return 0;
  const std::string inside = realPath(folder) + "/";
  for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::end(it);
       it.increment(ec)) {
    if (!it->is_symlink(ec)) continue;
    const std::string target = realPath(it->path());
    fuzz::check(target.empty() || target.starts_with(inside) || target + "/" == inside,
                "an unpacked link resolves outside the folder");
  }
  return 0;
}
