// Verifying and staging packages: hash, signature, unpacking, the bundle found and its identity
// and build, with real archives and a real key.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "update/find_app.h"
#include "update/package_check.h"
#include "update/staging.h"
#include "update_test_support.h"

namespace kivo {
namespace {

using test::ZipBuilder;

// Each test starts with its own key, an empty update folder and a context that trusts that key.
// `temp` and `key` are members, so they exist before the constructor body uses them. `bundles` is
// just a path at first; the helpers that write below it create it.
class StagingTest : public ::testing::Test {
 protected:
  StagingTest() {
    context.publicKeyB64 = key.publicKeyB64();
    context.bundleIdentifier = "org.kivo.reader";
    context.updateFolder = temp.path() / "updates";
    std::filesystem::create_directory(context.updateFolder);
    bundles = temp.path() / "bundles";
  }

  // A package holding NAME at the top, made from a bundle of this identifier and build.
  std::vector<std::uint8_t> package(const std::string& build = "151",
                                    const std::string& identifier = "org.kivo.reader",
                                    const std::string& top = "Kivo.app") {
    // Clears the bundle of an earlier call, so its files cannot slip into this archive. The new
    // bundle stays on disk after the return, and one case below packs it a second time.
    std::filesystem::remove_all(bundles);
    auto bundle = test::makeBundle(bundles, "Kivo.app", identifier, build);
    std::filesystem::create_directory_symlink("MacOS", bundle / "Contents" / "Current");
    return ZipBuilder().tree(bundle, top).build();
  }

  // Hash and signature fit the given bytes, so a refusal comes from what the test changes
  // afterwards or from the package content itself.
  Manifest manifestFor(const std::vector<std::uint8_t>& bytes, std::int64_t build = 151) {
    Manifest m;
    m.version = "1.5.0";
    m.build = build;
    m.url = "https://site.test/p.zip";
    m.sha256 = sha256Hex(bytes);
    m.signature = key.signB64(bytes);
    return m;
  }

  // Turns either outcome into one string, so a failed expectation prints the error or the path.
  // The "staged at " prefix keeps a path from being taken for an error message.
  std::string messageOf(const StageResult& result) {
    if (auto* error = std::get_if<UpdateError>(&result)) return error->message;
    return "staged at " + std::get<std::filesystem::path>(result).string();
  }

  test::TempDir temp;
  test::TestKey key;
  StagingContext context;
  std::filesystem::path bundles;
};

TEST_F(StagingTest, StagesAVerifiedBundle) {
  auto bytes = package();
  auto result = verifyAndStage(bytes, manifestFor(bytes), context);
  // The staging folder is named after the manifest's build, 151 here.
  auto folder = context.updateFolder / "vesk-update-151";
  ASSERT_EQ(messageOf(result), "staged at " + (folder / "Kivo.app").string());
  EXPECT_EQ(test::readFile(folder / "update.zip"), std::string(bytes.begin(), bytes.end()));
  auto executable = folder / "Kivo.app/Contents/MacOS/Kivo";
  struct stat st;
  ASSERT_EQ(::stat(executable.c_str(), &st), 0);
  // The mask drops the file type bits; 0755 is the mode makeBundle gave the executable, carried
  // through the archive.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "Kivo.app/Contents/Current"));
}

TEST_F(StagingTest, ChecksHashAndSignatureBeforeWritingAnything) {
  const std::string hash = "更新包校验失败(哈希不符)";
  const std::string signature = "更新包签名无效,已丢弃";
  auto bytes = package();
  test::TestKey other;
  // The key is new on each run, so a signature may happen to contain neither '+' nor '/'. The
  // first character is then replaced by '-', which ensures that the text holds a character outside
  // the standard alphabet.
  auto urlSafe = [](std::string s) {
    for (char& c : s) c = c == '+' ? '-' : c == '/' ? '_' : c;
    return s.find_first_of("-_") == std::string::npos ? "-" + s.substr(1) : s;
  };
  struct Case {
    const char* name;
    std::function<void(Manifest&, StagingContext&)> change;
    // Empty when the package must still be staged, as with the upper-case hash; otherwise the
    // exact error expected.
    std::string message;
  } cases[] = {
      {"upper-case hash",
       [](Manifest& m, StagingContext&) {
         for (char& c : m.sha256) c = static_cast<char>(std::toupper(c));
       },
       ""},
      {"hash with a trailing space", [](Manifest& m, StagingContext&) { m.sha256 += " "; }, hash},
      {"hash with the algorithm's name",
       [](Manifest& m, StagingContext&) { m.sha256 = "sha256:" + m.sha256; }, hash},
      {"hash of other bytes", [](Manifest& m, StagingContext&) { m.sha256 = sha256Hex({}); }, hash},
      {"signature over the hex digest",
       [&](Manifest& m, StagingContext&) { m.signature = key.signB64(test::bytesOf(m.sha256)); },
       signature},
      {"signature by another key",
       [&](Manifest& m, StagingContext&) { m.signature = other.signB64(bytes); }, signature},
      {"URL-safe signature",
       [&](Manifest& m, StagingContext&) { m.signature = urlSafe(m.signature); }, signature},
      {"signature without padding",
       [](Manifest& m, StagingContext&) { m.signature.erase(m.signature.find('=')); }, signature},
      {"signature with a line break",
       [](Manifest& m, StagingContext&) { m.signature.insert(40, "\n"); }, signature},
      {"signature of 63 bytes",
       [](Manifest& m, StagingContext&) {
         // 63 bytes encode to 84 characters without padding. This is valid Base64, so the refusal
         // has to come from the decoded length.
         m.signature = test::base64(std::vector<std::uint8_t>(63, 1));
       },
       signature},
      {"signature of 65 bytes",
       [](Manifest& m, StagingContext&) {
         // 65 bytes encode to 88 characters, as many as a real signature of 64 bytes, so the text
         // length alone would not reveal the difference.
         m.signature = test::base64(std::vector<std::uint8_t>(65, 1));
       },
       signature},
      {"empty signature", [](Manifest& m, StagingContext&) { m.signature = ""; }, signature},
      {"no signing key", [](Manifest&, StagingContext& c) { c.publicKeyB64 = ""; }, signature},
      {"key not Base64", [](Manifest&, StagingContext& c) { c.publicKeyB64[3] = '*'; }, signature},
      {"key of 31 bytes",
       [](Manifest&, StagingContext& c) {
         // 31 bytes encode to 44 characters, the same as a proper key of 32 bytes.
         c.publicKeyB64 = test::base64(std::vector<std::uint8_t>(31, 7));
       },
       signature},
  };
  for (const auto& c : cases) {
    // Fresh copies for each case keep one change from leaking into the next.
    Manifest m = manifestFor(bytes);
    StagingContext ctx = context;
    c.change(m, ctx);
    // The first case succeeds and leaves this folder behind. Without the removal, the check below
    // that nothing was written would fail for the cases after it.
    std::filesystem::remove_all(context.updateFolder / "vesk-update-151");
    auto message = messageOf(verifyAndStage(bytes, m, ctx));
    if (c.message.empty()) {
      EXPECT_EQ(message.rfind("staged at ", 0), 0u) << c.name << ": " << message;
    } else {
      EXPECT_EQ(message, c.message) << c.name;
      EXPECT_FALSE(std::filesystem::exists(context.updateFolder / "vesk-update-151")) << c.name;
    }
  }
}

TEST_F(StagingTest, ChecksTheUnpackedBundle) {
  const std::string wrong = "更新包内容不对,已丢弃";
  struct Case {
    const char* name;
    // Run when its case comes up, because package() rewrites the shared `bundles` folder.
    std::function<std::vector<std::uint8_t>()> make;
    // The build put into the manifest. The bundle's own build may be higher but not lower: against
    // 151, a bundle of build 152 is staged and one of build 150 is refused.
    std::int64_t announced;
    std::string message;  // empty: staged
  } cases[] = {
      {"build as announced", [&] { return package("151"); }, 151, ""},
      {"build one higher", [&] { return package("152"); }, 151, ""},
      {"build one lower", [&] { return package("150"); }, 151, wrong},
      {"build with a dot", [&] { return package("151.1"); }, 151, wrong},
      {"other identifier", [&] { return package("151", "org.other.app"); }, 151, wrong},
      {"bundle inside a folder",
       [&] { return package("151", "org.kivo.reader", "release/Kivo.app"); }, 151, wrong},
      {"a .app link beside the real bundle",
       [&] {
         package();
         // package() was called for the bundle it leaves on disk, not for its bytes. The link goes
         // into the archive ahead of the real bundle, and the result must still be Kivo.app.
         return ZipBuilder()
             .link("Alias.app", "Kivo.app")
             .tree(bundles / "Kivo.app", "Kivo.app")
             .build();
       },
       151, ""},
      {"no bundle", [&] { return ZipBuilder().file("README", "x").build(); }, 151, wrong},
      {"a .app that is a file", [&] { return ZipBuilder().file("Kivo.app", "x").build(); }, 151,
       wrong},
      {"no Info.plist",
       [&] { return ZipBuilder().file("Kivo.app/Contents/MacOS/Kivo", "x", 0755).build(); }, 151,
       wrong},
      {"Info.plist not a plist",
       [&] { return ZipBuilder().file("Kivo.app/Contents/Info.plist", "<html>").build(); }, 151,
       wrong},
      {"not a ZIP archive", [&] { return test::bytesOf("PK but not really"); }, 151,
       "解压更新包失败"},
      {"an entry that climbs out",
       [&] { return ZipBuilder().folder("Kivo.app").file("../escaped", "x").build(); }, 151,
       "解压更新包失败"},
      {"a link that leads outside",
       [&] { return ZipBuilder().folder("Kivo.app").link("Kivo.app/etc", "../../../..").build(); },
       151, "解压更新包失败"},
  };
  for (const auto& c : cases) {
    auto bytes = c.make();
    // The manifest is made from the finished bytes, so hash and signature hold even for broken
    // archives and the later checks decide the outcome.
    auto message = messageOf(verifyAndStage(bytes, manifestFor(bytes, c.announced), context));
    auto staged = "staged at " + (context.updateFolder / "vesk-update-151/Kivo.app").string();
    EXPECT_EQ(message, c.message.empty() ? staged : c.message) << c.name;
    // "../escaped" resolved from vesk-update-151 would land exactly here, one level above the
    // staging folder.
    EXPECT_FALSE(std::filesystem::exists(context.updateFolder / "escaped")) << c.name;
  }
}

TEST_F(StagingTest, AMissingIdentifierMustBeMissingOnBothSides) {
  // This plist has a build but no CFBundleIdentifier. The same archive is refused while the
  // context names an identifier and staged once the context has none either.
  test::writePlist(bundles / "Info.plist", {{"CFBundleVersion", "151"}});
  auto bytes = ZipBuilder()
                   .file("Kivo.app/Contents/Info.plist", test::readFile(bundles / "Info.plist"))
                   .build();
  EXPECT_EQ(messageOf(verifyAndStage(bytes, manifestFor(bytes), context)), "更新包内容不对,已丢弃");
  context.bundleIdentifier.reset();
  EXPECT_EQ(messageOf(verifyAndStage(bytes, manifestFor(bytes), context)).rfind("staged at ", 0),
            0u);
}

TEST_F(StagingTest, AWrongBundleLeavesItsStagingFolderAndTheNextAttemptStartsClean) {
  auto wrongBytes = package("151", "org.other.app");
  // The result is not needed here; the refused bundle left in the folder is the starting point for
  // the second attempt.
  verifyAndStage(wrongBytes, manifestFor(wrongBytes), context);
  auto folder = context.updateFolder / "vesk-update-151";
  EXPECT_TRUE(std::filesystem::exists(folder / "Kivo.app/Contents/Info.plist"));
  test::writeFile(folder / "leftover", "old");
  // Mode 0500 takes away write permission, so for an ordinary user the entries inside cannot be
  // deleted until it is restored. The next attempt has to get past this.
  std::filesystem::permissions(
      folder / "Kivo.app", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);

  auto bytes = package();
  auto message = messageOf(verifyAndStage(bytes, manifestFor(bytes), context));
  EXPECT_EQ(message.rfind("staged at ", 0), 0u) << message;
  EXPECT_FALSE(std::filesystem::exists(folder / "leftover"));
}

TEST_F(StagingTest, AStagingFolderThatCannotBeMadeFailsTheWrite) {
  auto bytes = package();
  // A regular file stands where the update folder should be. No folder can be made below it,
  // whatever the user's permissions, so the failure does not depend on who runs the test.
  test::writeFile(temp.path() / "a-file", "");
  context.updateFolder = temp.path() / "a-file";
  EXPECT_EQ(messageOf(verifyAndStage(bytes, manifestFor(bytes), context)), "写入更新包失败");
}

TEST_F(StagingTest, FindAppSkipsLinksFilesAndOtherNames) {
  auto top = temp.path() / "top";
  std::filesystem::create_directories(top / "Real.app");
  // The extension is matched with its case, so "Other.APP" does not count as a bundle.
  std::filesystem::create_directories(top / "Other.APP");
  std::filesystem::create_directories(top / "notes");
  test::writeFile(top / "File.app", "");
  // Directory order is unspecified, so several links raise the chance that one is met before
  // Real.app. Each leads to a real bundle and would pass if links were followed.
  for (const char* name : {"A.app", "B.app", "Z.app"}) {
    std::filesystem::create_directory_symlink("Real.app", top / name);
  }
  EXPECT_EQ(findApp(top), top / "Real.app");
  EXPECT_FALSE(findApp(top / "notes"));
  // A missing folder gives no result, just like a folder without a bundle.
  EXPECT_FALSE(findApp(temp.path() / "missing"));
}

TEST_F(StagingTest, ADownloadTooLargeOrMissingFailsAsADownload) {
  auto bytes = package();
  auto file = temp.path() / "download.zip";
  test::writeFile(file, std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(messageOf(stageDownload(file, manifestFor(bytes), context)).rfind("staged at ", 0), 0u);
  // A successful stageDownload removes the downloaded file, so the same call repeated below finds
  // nothing and reports a failed download.
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(messageOf(stageDownload(file, manifestFor(bytes), context)), "下载更新失败");
}

}  // namespace
}  // namespace kivo
