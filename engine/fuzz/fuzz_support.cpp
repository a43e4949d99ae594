/*
 * Keeps one scratch folder per process, made on the first scratchDir call and removed by an exit
 * handler. File and folder failures in writeFile and freshDir go through check, which prints to
 * stderr and aborts.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fuzz {

namespace {

std::string makeScratch() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; mkdtemp then overwrites the X's in place, so the same string
  // becomes the folder's name.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kivo-fuzz-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  return pattern;
}

}  // namespace

const std::string& scratchDir() {
  // Never destroyed, so that the removal at exit still finds the name.
  static const std::string* dir = [] {
    auto* d = new std::string(makeScratch());
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(*dir, ec);
    });
    return d;
  }();
  return *dir;
}

void writeFile(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  check(fd >= 0, "cannot open a scratch file");
  // One write may take only part: if 4 of 10 bytes go, the next starts at offset 4. Empty input
  // skips the loop, leaving the file truncated.
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    check(n > 0, "cannot write a scratch file");
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

void freshDir(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // Only this test decides, so a folder that already exists passes.
  check(std::filesystem::is_directory(path, ec), "cannot make a scratch folder");
  // remove_all deletes a symbolic link itself, so folders that links point to keep their contents.
  for (const auto& entry : std::filesystem::directory_iterator(path))
    std::filesystem::remove_all(entry.path(), ec);
}

void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz property failed: %s\n", what);
  std::abort();
}

}  // namespace fuzz
