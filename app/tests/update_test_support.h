// Shared pieces of the update tests: temporary folders, ZIP archives built entry by entry, a
// test signing key, Info.plist files and small bundles.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kivo::test {

// A fresh folder below TMPDIR (or /tmp), removed with everything in it at the end of the test.
class TempDir {
 public:
  explicit TempDir(const std::string& label = "kivo-update-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::vector<std::uint8_t> bytesOf(const std::string& text);
std::string readFile(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, const std::string& content, mode_t mode = 0644);

// A ZIP archive in memory, entry by entry, with Unix modes.
class ZipBuilder {
 public:
  ZipBuilder& file(const std::string& name, const std::string& content, mode_t mode = 0644);
  ZipBuilder& folder(const std::string& name, mode_t mode = 0755);
  ZipBuilder& link(const std::string& name, const std::string& target);
  // An entry with these Unix mode bits, file type included, as written.
  ZipBuilder& raw(const std::string& name, const std::string& content, mode_t mode);
  // Every file of a folder on disk under `prefix`, links kept as links, in sorted order.
  ZipBuilder& tree(const std::filesystem::path& root, const std::string& prefix);
  std::vector<std::uint8_t> build() const;

 private:
  struct Entry {
    std::string name;
    std::string content;
    mode_t mode;
  };
  std::vector<Entry> entries_;
};

// An Ed25519 key pair made for the test.
class TestKey {
 public:
  TestKey();
  ~TestKey();
  TestKey(const TestKey&) = delete;
  TestKey& operator=(const TestKey&) = delete;
  std::string publicKeyB64() const;
  std::string signB64(const std::vector<std::uint8_t>& message) const;
  void writePrivatePem(const std::filesystem::path& file) const;

 private:
  void* key_;
};

std::string base64(const std::vector<std::uint8_t>& bytes);

// Writes an XML property list whose top level holds these strings and string arrays.
void writePlist(const std::filesystem::path& file,
                const std::map<std::string, std::string>& strings,
                const std::map<std::string, std::vector<std::string>>& lists = {});

// Sets these members of an existing property list, keeping the others.
void editPlist(const std::filesystem::path& file, const std::map<std::string, std::string>& strings,
               const std::map<std::string, std::vector<std::string>>& lists = {});

struct ProgramRun {
  int status = -1;     // the exit status, -1 when it did not start or did not exit
  std::string output;  // standard output
};

// Runs a program found on PATH with the test's environment plus `environment` ("NAME=value",
// replacing a variable of the same name), standard input from /dev/null, and waits for it.
ProgramRun runProgram(const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment = {});

// NAME.app with Contents/Info.plist (CFBundleIdentifier, CFBundleName "Kivo", CFBundleVersion)
// and an executable Contents/MacOS/Kivo printing its name; returns the bundle's path.
std::filesystem::path makeBundle(const std::filesystem::path& folder, const std::string& name,
                                 const std::string& identifier, const std::string& build);

}  // namespace kivo::test
