// scripts/release for real: a new key pair, and a release of a copy of the built bundle whose
// archive, digest and signature the updater's own code accepts and unpacks to the same tree.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "update/bundle_info.h"
#include "update/manifest.h"
#include "update/package_check.h"
#include "update/zip_unpack.h"
#include "update_test_support.h"

namespace kivo {
namespace {

using ::testing::HasSubstr;

const std::string kRelease = std::string(KIVO_SOURCE_DIR) + "/scripts/release";

// Every entry below `root` with its type, mode bits and content or link target.
std::map<std::string, std::string> treeOf(const std::filesystem::path& root) {
  std::map<std::string, std::string> tree;
  // The iterator does not descend into directory links by default, so a link such as
  // Contents/Current appears once, as itself.
  for (auto it = std::filesystem::recursive_directory_iterator(root);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    struct stat st;
    ::lstat(it->path().c_str(), &st);
    // st_mode carries file type and permissions together, so a file unpacked as 0644 instead of
    // 0600 changes the text. A folder is described by this number alone.
    std::string what = std::to_string(st.st_mode) + " ";
    if (S_ISLNK(st.st_mode)) {
      what += std::filesystem::read_symlink(it->path()).string();
    } else if (S_ISREG(st.st_mode)) {
      what += sha256Hex(test::bytesOf(test::readFile(it->path())));
    }
    // Paths relative to `root` let two trees in different places compare equal.
    tree[it->path().lexically_relative(root).string()] = what;
  }
  return tree;
}

class ReleaseScriptTest : public ::testing::Test {
 protected:
  // A new key pair; the public key as printed for the build setting.
  std::string newKey(const std::filesystem::path& file) {
    auto run = test::runProgram({kRelease, "--new-key", file});
    EXPECT_EQ(run.status, 0);
    std::smatch match;
    std::regex setting("-DKIVO_UPDATE_PUBLIC_KEY=(\\S+)");
    // The match points into run.output, so the key is copied out before `run` goes away. Without a
    // match the result is an empty string.
    return std::regex_search(run.output, match, setting) ? match[1].str() : "";
  }

  test::TempDir temp;
};

TEST_F(ReleaseScriptTest, NewKeyWritesAPrivateFileAndPrintsThePublicKey) {
  // The space and quotes in the folder name make the script prove that it handles such paths as
  // one word.
  auto file = temp.path() / "keys 'x'" / "release.pem";
  std::filesystem::create_directories(file.parent_path());
  auto publicKey = newKey(file);
  // 32 bytes in Base64 take 4 * ceil(32 / 3) = 44 characters, padding included.
  EXPECT_EQ(publicKey.size(), 44u);
  auto raw = decodeBase64(publicKey);
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->size(), 32u);
  EXPECT_EQ(std::filesystem::status(file).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // A second run on the same path must fail and leave the first key byte for byte as it was.
  auto pem = test::readFile(file);
  EXPECT_EQ(test::runProgram({kRelease, "--new-key", file}).status, 1);
  EXPECT_EQ(test::readFile(file), pem);
}

TEST_F(ReleaseScriptTest, ReleasesTheBuiltBundleSoTheUpdaterAcceptsIt) {
  auto key = temp.path() / "release key.pem";
  auto publicKey = newKey(key);
  auto bundle = temp.path() / "build 'b'" / "Kivo.app";
  std::filesystem::create_directories(bundle.parent_path());
  // Works on a copy, because the test edits the bundle. With -a, modes and links survive the copy.
  ASSERT_EQ(test::runProgram({"cp", "-a", KIVO_BUNDLE_DIR, bundle}).status, 0);
  // This has to come before the release: the bundle must carry the public half of the signing key,
  // and build 42 is expected in both the archive name and the manifest.
  test::editPlist(bundle / "Contents/Info.plist",
                  {{"KivoUpdatePublicKey", publicKey}, {"CFBundleVersion", "42"}});
  // The target is relative to Contents, so the link leads to Contents/Resources. With the two
  // files below, whose modes are 0600 and 0750, it gives the final tree comparison something to
  // lose.
  std::filesystem::create_directory_symlink("Resources", bundle / "Contents/Current");
  test::writeFile(bundle / "Contents/Resources/private", "p", 0600);
  test::writeFile(bundle / "Contents/MacOS/helper", "#!/bin/sh\n", 0750);

  auto out = temp.path() / "out";
  auto run =
      test::runProgram({kRelease, "--key", key, "--url", "https://site.test/Kivo.zip", "--notes",
                        "修好了 \"搜索\"", "--min-system", "13.0", "--out", out, bundle});
  ASSERT_EQ(run.status, 0) << run.output;
  // The copied bundle keeps the version its build gave it, so the expected value is read from it
  // rather than fixed here.
  auto version = readBundleInfo(infoPlistOf(bundle))->string("CFBundleShortVersionString").value();
  auto archive = out / ("Kivo-" + version + "-42.zip");
  auto manifest = decodeManifest(test::readFile(out / "latest.json"));
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->version, version);
  EXPECT_EQ(manifest->build, 42);
  EXPECT_EQ(manifest->notes, "修好了 \"搜索\"");
  EXPECT_EQ(manifest->minSystem, "13.0");
  EXPECT_EQ(manifest->url, "https://site.test/Kivo.zip");

  // Digest and signature are both checked over the archive as it lies on disk, not over its
  // unpacked content.
  auto bytes = test::bytesOf(test::readFile(archive));
  EXPECT_EQ(manifest->sha256, sha256Hex(bytes));
  auto signature = decodeBase64(manifest->signature);
  ASSERT_TRUE(signature);
  EXPECT_TRUE(ed25519Valid(*decodeBase64(publicKey), *signature, bytes));

  auto unpacked = temp.path() / "unpacked";
  std::filesystem::create_directory(unpacked);
  // An empty string means success. The assertion stops here on failure, since treeOf would throw
  // on a folder that is not there.
  ASSERT_EQ(unpackZip(bytes, unpacked), "");
  EXPECT_EQ(treeOf(unpacked / "Kivo.app"), treeOf(bundle));
}

TEST_F(ReleaseScriptTest, RefusesReleasesTheAppCouldNotUse) {
  auto key = temp.path() / "key.pem";
  newKey(key);
  auto bundle = test::makeBundle(temp.path(), "Kivo.app", "org.kivo.reader", "7");
  auto release = [&](const std::string& url) {
    return test::runProgram(
        {kRelease, "--key", key, "--url", url, "--out", temp.path() / "out", bundle});
  };
  EXPECT_EQ(release("http://site.test/Kivo.zip").status, 1);
  // The temporary TestKey is unrelated to key.pem, so the bundle now names a public key that does
  // not match the signing key.
  test::editPlist(bundle / "Contents/Info.plist",
                  {{"KivoUpdatePublicKey", test::TestKey().publicKeyB64()}});
  EXPECT_EQ(release("https://site.test/Kivo.zip").status, 1);  // signed by a key it does not trust
  test::editPlist(bundle / "Contents/Info.plist",
                  {{"KivoUpdatePublicKey", ""}, {"CFBundleVersion", "7b"}});
  EXPECT_EQ(release("https://site.test/Kivo.zip").status, 1);
  // All three attempts share this output folder, so one check covers them all.
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "out" / "latest.json"));
}

}  // namespace
}  // namespace kivo
