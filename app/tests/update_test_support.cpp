/*
 * Gives the update tests real inputs to work on: folders and files on disk, ZIP archives, Ed25519
 * keys, property lists and the output of other programs. ZipBuilder merely records entries until
 * build() hands them to libzip, which produces the archive in memory. Writing and editing a
 * property list end in the same function, which fills in the members, saves the XML and frees the
 * tree. makeBundle combines the plist and file writers, and ZipBuilder::tree can then pack its
 * result.
 */
#include "update_test_support.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <plist/plist.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace kivo::test {
namespace {

// The header stores the key as void*, which keeps OpenSSL out of it; this is the way back to the
// real type.
EVP_PKEY* pkey(void* key) { return static_cast<EVP_PKEY*>(key); }

}  // namespace

TempDir::TempDir(const std::string& label) {
  const char* base = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the XXXXXX in place, so
  // `pattern` holds the real path only after the call.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + label + "-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(path_, ec), end; !ec && it != end;
       it.increment(ec)) {
    // Tests may leave folders without write permission. The mode is restored before the iterator
    // moves on into the folder, so that remove_all can empty it. Links are left out because chmod
    // would follow them and change their target. Error codes are used throughout, as a destructor
    // must not throw.
    if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
  }
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

std::string readFile(const std::filesystem::path& file) {
  // A file that cannot be opened reads as an empty string, without an error.
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::filesystem::path& file, const std::string& content, mode_t mode) {
  std::filesystem::create_directories(file.parent_path());
  // The temporary stream is closed at the end of this statement, so the content is written before
  // the mode is set. The chmod that follows gives the exact mode, which the umask would otherwise
  // narrow.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
  ::chmod(file.c_str(), mode);
}

ZipBuilder& ZipBuilder::file(const std::string& name, const std::string& content, mode_t mode) {
  entries_.push_back({name, content, static_cast<mode_t>(S_IFREG | mode)});
  return *this;
}

ZipBuilder& ZipBuilder::folder(const std::string& name, mode_t mode) {
  entries_.push_back(
      {name.back() == '/' ? name : name + "/", "", static_cast<mode_t>(S_IFDIR | mode)});
  return *this;
}

ZipBuilder& ZipBuilder::link(const std::string& name, const std::string& target) {
  // A ZIP archive stores a symbolic link as an entry whose content is the target path.
  entries_.push_back({name, target, static_cast<mode_t>(S_IFLNK | 0777)});
  return *this;
}

ZipBuilder& ZipBuilder::raw(const std::string& name, const std::string& content, mode_t mode) {
  entries_.push_back({name, content, mode});
  return *this;
}

ZipBuilder& ZipBuilder::tree(const std::filesystem::path& root, const std::string& prefix) {
  std::vector<std::filesystem::path> paths;
  for (auto it = std::filesystem::recursive_directory_iterator(root);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    paths.push_back(it->path());
  }
  // Directory order is unspecified; sorting makes it repeatable and puts each folder before its
  // contents.
  std::sort(paths.begin(), paths.end());
  // The iterator does not yield `root` itself, so its entry is added here. For "release/Kivo.app"
  // no separate entry for "release" is made.
  folder(prefix, 0755);
  for (const auto& p : paths) {
    std::string name = prefix + "/" + p.lexically_relative(root).string();
    struct stat st;
    ::lstat(p.c_str(), &st);
    if (S_ISLNK(st.st_mode)) {
      link(name, std::filesystem::read_symlink(p).string());
    } else if (S_ISDIR(st.st_mode)) {
      folder(name, st.st_mode & 0777);
    } else {
      file(name, readFile(p), st.st_mode & 0777);
    }
  }
  return *this;
}

std::vector<std::uint8_t> ZipBuilder::build() const {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  // zip_close gives up the archive's reference to the source. This extra one keeps the buffer
  // alive for reading afterwards.
  zip_source_keep(target);
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("zip_open_from_source failed");
  for (const auto& entry : entries_) {
    zip_int64_t index;
    if (S_ISDIR(entry.mode)) {
      index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // libzip takes ownership of a buffer only when it holds bytes.
      char* copy = nullptr;
      if (!entry.content.empty()) {
        // libzip releases the buffer with free(), hence malloc. It reads the data no earlier than
        // zip_close, so the copy has to last until then.
        copy = static_cast<char*>(std::malloc(entry.content.size()));
        std::copy(entry.content.begin(), entry.content.end(), copy);
      }
      zip_source_t* data = zip_source_buffer(archive, copy, entry.content.size(), 1);
      index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8);
    }
    if (index < 0)
      throw std::runtime_error("cannot add " + entry.name + ": " + zip_strerror(archive));
    // Unix modes sit in the upper 16 bits of the external attributes: a regular file of mode 0644
    // is 0x81A4, stored as 0x81A40000.
    zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                     static_cast<zip_uint32_t>(entry.mode) << 16);
  }
  // The archive is written here, so the source can be read only after this succeeds.
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
  zip_source_open(target);
  zip_source_seek(target, 0, SEEK_END);
  zip_int64_t size = zip_source_tell(target);
  zip_source_seek(target, 0, SEEK_SET);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  zip_source_read(target, bytes.data(), bytes.size());
  zip_source_close(target);
  zip_source_free(target);
  zip_error_fini(&error);
  return bytes;
}

TestKey::TestKey() {
  EVP_PKEY* key = nullptr;
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  EVP_PKEY_keygen_init(context);
  EVP_PKEY_keygen(context, &key);
  EVP_PKEY_CTX_free(context);
  key_ = key;
}

TestKey::~TestKey() { EVP_PKEY_free(pkey(key_)); }

std::string TestKey::publicKeyB64() const {
  std::vector<std::uint8_t> raw(32);
  std::size_t length = raw.size();
  EVP_PKEY_get_raw_public_key(pkey(key_), raw.data(), &length);
  return base64(raw);
}

std::string TestKey::signB64(const std::vector<std::uint8_t>& message) const {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  // No digest is named because Ed25519 does its own hashing; the message goes through
  // EVP_DigestSign in one call.
  EVP_DigestSignInit(context, nullptr, nullptr, nullptr, pkey(key_));
  std::vector<std::uint8_t> signature(64);
  std::size_t length = signature.size();
  EVP_DigestSign(context, signature.data(), &length, message.data(), message.size());
  EVP_MD_CTX_free(context);
  return base64(signature);
}

void TestKey::writePrivatePem(const std::filesystem::path& file) const {
  FILE* out = std::fopen(file.c_str(), "w");
  PEM_write_PrivateKey(out, pkey(key_), nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(out);
}

std::string base64(const std::vector<std::uint8_t>& bytes) {
  // Four characters for every three bytes begun, plus the NUL that EVP_EncodeBlock appends. One
  // byte needs 4 + 1 = 5; the call returns 4 and the resize drops the NUL.
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                          static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(n));
  return text;
}

namespace {

// Sets the members in `root` (a dictionary), writes it as XML to `file` and frees it.
void setAndWrite(plist_t root, const std::filesystem::path& file,
                 const std::map<std::string, std::string>& strings,
                 const std::map<std::string, std::vector<std::string>>& lists) {
  for (const auto& [key, value] : strings) {
    // The dictionary takes over the new node and replaces one already under this key, so freeing
    // `root` at the end releases everything.
    plist_dict_set_item(root, key.c_str(), plist_new_string(value.c_str()));
  }
  for (const auto& [key, values] : lists) {
    plist_t array = plist_new_array();
    for (const auto& value : values) {
      plist_array_append_item(array, plist_new_string(value.c_str()));
    }
    plist_dict_set_item(root, key.c_str(), array);
  }
  char* xml = nullptr;
  std::uint32_t length = 0;
  plist_to_xml(root, &xml, &length);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(xml, length);
  std::free(xml);
  plist_free(root);
}

}  // namespace

void writePlist(const std::filesystem::path& file,
                const std::map<std::string, std::string>& strings,
                const std::map<std::string, std::vector<std::string>>& lists) {
  setAndWrite(plist_new_dict(), file, strings, lists);
}

void editPlist(const std::filesystem::path& file, const std::map<std::string, std::string>& strings,
               const std::map<std::string, std::vector<std::string>>& lists) {
  // The whole file is in memory before setAndWrite truncates it.
  std::string xml = readFile(file);
  plist_t root = nullptr;
  plist_from_memory(xml.data(), static_cast<std::uint32_t>(xml.size()), &root);
  if (!root) throw std::runtime_error("not a property list: " + file.string());
  setAndWrite(root, file, strings, lists);
}

ProgramRun runProgram(const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    // Keeping the '=' in the name stops "PATH=" from matching "PATHS=...".
    std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = std::any_of(environment.begin(), environment.end(),
                                [&](const std::string& mine) { return mine.rfind(name, 0) == 0; });
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), environment.begin(), environment.end());
  // These arrays point into the strings of `env` and `words`, which must not change or go away
  // before the spawn. Both end with a null pointer, as the call requires.
  std::vector<char*> envp, args;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> words = argv;
  for (auto& w : words) args.push_back(w.data());
  args.push_back(nullptr);

  ProgramRun run;
  int out[2];
  // Close-on-exec keeps the child from inheriting the pipe's own descriptors; the copy made on
  // descriptor 1 stays open. Standard error is not redirected.
  if (::pipe2(out, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  pid_t pid;
  int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  // The write end is closed here before reading starts; while the parent held it open, read would
  // never report the end of the output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (started == 0) {
    char buffer[4096];
    // Reads to the end before waiting, because a child that fills the pipe would block and never
    // exit.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) run.output.append(buffer, n);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program ended by a signal keeps the status -1.
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  }
  ::close(out[0]);
  return run;
}

std::filesystem::path makeBundle(const std::filesystem::path& folder, const std::string& name,
                                 const std::string& identifier, const std::string& build) {
  auto bundle = folder / name;
  // The short version is derived from the build: build "7" gives "1.7".
  writePlist(bundle / "Contents" / "Info.plist", {{"CFBundleIdentifier", identifier},
                                                  {"CFBundleName", "Kivo"},
                                                  {"CFBundleVersion", build},
                                                  {"CFBundleShortVersionString", "1." + build}});
  writeFile(bundle / "Contents" / "MacOS" / "Kivo", "#!/bin/sh\necho " + name + "\n", 0755);
  return bundle;
}

}  // namespace kivo::test
