/*
 * Turns a downloaded file into a staged bundle, or into the message of the step that failed.
 * stageDownload maps the file and passes its bytes to verifyAndStage, which checks hash and
 * signature before it touches the staging folder, then writes, unpacks and inspects the bundle.
 * The same mapped bytes serve all these steps.
 */
#include "update/staging.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <system_error>

#include "update/bundle_info.h"
#include "update/find_app.h"
#include "update/mapped_file.h"
#include "update/package_check.h"
#include "update/texts.h"
#include "update/version_rule.h"

namespace kivo {
namespace {

UpdateError failure(std::string_view message) { return {std::string(message)}; }

bool writeFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  // write may accept only part of the data or be interrupted, so the loop continues from done; any
  // other stop leaves done short and the result false.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  bool ok = done == bytes.size();
  // close can report a delayed write error, so its result counts too.
  return ::close(fd) == 0 && ok;
}

std::string lowered(std::string text) {
  // sha256Hex gives lower-case digits while the manifest may use either case. The unsigned char
  // parameter keeps tolower within its valid range.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

void removeTree(const std::filesystem::path& path) {
  std::error_code ec;
  // symlink_status does not follow links, so permissions behind a link are left alone.
  if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) {
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    for (std::filesystem::recursive_directory_iterator it(path, ec), end; !ec && it != end;
         it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) {
        // The iterator enters a folder only on the next increment, so the rights added here come
        // in time for reading it and for remove_all.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
      }
    }
  }
  std::filesystem::remove_all(path, ec);
}

std::filesystem::path stagingFolder(const std::filesystem::path& updateFolder, std::int64_t build) {
  return updateFolder / ("vesk-update-" + std::to_string(build));
}

StageResult verifyAndStage(std::span<const std::uint8_t> package, const Manifest& manifest,
                           const StagingContext& context) {
  if (sha256Hex(package) != lowered(manifest.sha256)) return failure(texts::kHashMismatch);

  auto key = decodeBase64(context.publicKeyB64);
  if (!key || key->size() != kEd25519KeyBytes) return failure(texts::kBadSignature);
  auto signature = decodeBase64(manifest.signature);
  if (!signature || !ed25519Valid(*key, *signature, package)) {
    return failure(texts::kBadSignature);
  }

  auto folder = stagingFolder(context.updateFolder, manifest.build);
  // Leftovers of an earlier attempt at this build must go first, or findApp could pick up an old
  // bundle.
  removeTree(folder);
  std::error_code ec;
  // The error is not examined here: if the folder is missing, the write below fails and reports
  // it.
  std::filesystem::create_directories(folder, ec);

  if (!writeFile(folder / "update.zip", package)) return failure(texts::kWriteFailed);
  if (!unpackZip(package, folder, context.limits).empty()) return failure(texts::kUnpackFailed);

  auto app = findApp(folder);
  if (!app) return failure(texts::kWrongContent);
  auto info = readBundleInfo(infoPlistOf(*app));
  if (!info) return failure(texts::kWrongContent);
  if (info->string("CFBundleIdentifier") != context.bundleIdentifier) {
    return failure(texts::kWrongContent);
  }
  // A manifest announcing 143 with a bundle of build 142 is refused; installed, it would still be
  // older than the feed's build and be offered again. A missing version counts as 0.
  if (wholeBuild(info->string("CFBundleVersion").value_or("0")) < manifest.build) {
    return failure(texts::kWrongContent);
  }
  // No download quarantine mark exists on this platform, so there is nothing to clear.
  return *app;
}

StageResult stageDownload(const std::filesystem::path& file, const Manifest& manifest,
                          const StagingContext& context) {
  // This value stands when the file cannot be mapped.
  StageResult result = failure(texts::kDownloadFailed);
  if (auto mapped = MappedFile::open(file, kMaxPackageBytes)) {
    result = verifyAndStage(mapped->bytes(), manifest, context);
  }
  // The mapping has ended with the block above; the download is removed whatever the outcome, as
  // staging keeps its own update.zip.
  std::error_code ec;
  std::filesystem::remove(file, ec);
  return result;
}

}  // namespace kivo
