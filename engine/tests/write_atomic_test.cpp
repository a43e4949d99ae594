// writeAtomic on real files: folders made on demand, permission bits, a stale or planted
// temporary file, failures that leave the target alone, and many writers of one path.
#include "edit/write_atomic.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "edit_helpers.h"
#include "harness.h"

namespace tavlen {

namespace {

using edit_test::exists;
using edit_test::permissionBits;

// Names of the files in `folder` that end in the temporary suffix.
std::vector<std::string> temporaryFiles(const std::string& folder) {
  // Looks at the folder itself, not below it. The order is unspecified, which is harmless while
  // callers compare with an empty list.
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".tavlen-tmp")) found.push_back(name);
  }
  return found;
}

// Names of `bytes` bytes in all: a repeated Chinese character (three bytes each), then "." and
// `tail`.
std::string longName(size_t bytes, const std::string& tail) {
  // For 255 bytes and "txt" the loop stops at 83 characters (249 bytes), two "x" fill the gap and
  // ".txt" ends the name. `bytes` must be at least the tail's size plus one, or the unsigned
  // subtraction below wraps.
  std::string name;
  while (name.size() + 3 + 1 + tail.size() <= bytes) name += "长";
  name += std::string(bytes - name.size() - 1 - tail.size(), 'x');
  return name + "." + tail;
}

TEST(WriteAtomic, WritesWithFoldersAndPermissionBits) {
  harness::tempDir dir;
  const mode_t mask = edit_test::creationMask();
  // Order matters: b.bin is written twice, so the second case checks that both the bytes and the
  // mode 0600 are replaced. The suffix has 11 bytes, so a 246-byte name would grow to 257, over
  // the usual limit of 255.
  struct {
    std::string rel;
    std::string bytes;
    mode_t perm;
  } cases[] = {
      {"a.txt", "hello", 0644},
      {"deep/er/b.bin", std::string("\0\x01\xff", 3), 0600},
      {"deep/er/b.bin", "replaced", 0640},
      {"empty", "", 0644},
      // Too long to take the temporary suffix as they are.
      {"long/" + longName(246, "md"), "a long Chinese name", 0644},
      {"long/" + longName(255, "txt"), "the longest name", 0600},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(writeAtomic(dir.at(c.rel), c.bytes, c.perm).ok()) << c.rel;
    EXPECT_EQ(dir.read(c.rel), c.bytes) << c.rel;
    // The process's creation mask still applies: under 027, a requested 0644 is expected as 0640.
    EXPECT_EQ(permissionBits(dir.at(c.rel)), c.perm & ~mask) << c.rel;
    const std::string folder = std::filesystem::path(dir.at(c.rel)).parent_path().string();
    EXPECT_EQ(temporaryFiles(folder), std::vector<std::string>{}) << c.rel;
  }
  // The folder was made for a file with mode 0600, yet its own bits come from 0755.
  EXPECT_EQ(permissionBits(dir.at("deep")), 0755u & ~mask);
}

// Long names that share their start still get temporary files of their own.
TEST(WriteAtomic, LongNamesWithOneStartNeverMix) {
  harness::tempDir dir;
  // Both names are 250 bytes and agree in the first 246. Cutting them to 244 to fit the suffix
  // would give both the same temporary name.
  const std::string a = longName(250, "a.md"), b = longName(250, "b.md");
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (const std::string* name : {&a, &b}) {
    // `name` is captured by value because the loop variable changes; the strings it points to
    // outlive the joined threads.
    writers.emplace_back([&dir, name, &failures] {
      for (int i = 0; i < 100; ++i)
        if (!writeAtomic(dir.at(*name), *name + std::to_string(i), 0644).ok()) ++failures;
    });
  }
  for (auto& w : writers) w.join();
  EXPECT_EQ(failures, 0);
  // Each thread writes its own path in order, so after the joins the last round, 99, must be
  // there.
  EXPECT_EQ(dir.read(a), a + "99");
  EXPECT_EQ(dir.read(b), b + "99");
  EXPECT_EQ(temporaryFiles(dir.path()), std::vector<std::string>{});
}

TEST(WriteAtomic, StaleOrPlantedTemporaryFileIsReplaced) {
  harness::tempDir dir, outside;
  const std::string victim = outside.write("victim", "untouched");
  // The old text is longer than "new" and its mode is wider than 0600, so reusing the file without
  // truncating it or resetting its mode would show.
  dir.write("stale.txt.tavlen-tmp", "left over from a crash, much longer than the new text");
  ::chmod(dir.at("stale.txt.tavlen-tmp").c_str(), 0666);
  // Writing through this link would change the victim outside the folder, which the last check
  // would catch.
  dir.symlink(victim, "linked.txt.tavlen-tmp");
  ASSERT_TRUE(writeAtomic(dir.at("stale.txt"), "new", 0600).ok());
  ASSERT_TRUE(writeAtomic(dir.at("linked.txt"), "new", 0600).ok());
  EXPECT_EQ(dir.read("stale.txt"), "new");
  EXPECT_EQ(permissionBits(dir.at("stale.txt")), 0600u & ~edit_test::creationMask());
  EXPECT_EQ(dir.read("linked.txt"), "new");
  EXPECT_EQ(outside.read("victim"), "untouched");
}

TEST(WriteAtomic, FailuresLeaveTheTargetAlone) {
  harness::tempDir dir;
  dir.write("file", "a file where a folder should be");
  dir.mkdir("folder");
  dir.write("folder/inside", "x");
  struct {
    const char* rel;
  } cases[] = {
      {"file/below.txt"},  // the parent is a file
      {"folder"},          // the target is a folder that is not empty
  };
  for (const auto& c : cases) {
    // Both cases must report an error with a message. For "folder" the path itself is taken by a
    // directory with content, so a plain file can't be renamed over it.
    status st = writeAtomic(dir.at(c.rel), "bytes", 0644);
    EXPECT_FALSE(st.ok()) << c.rel;
    EXPECT_FALSE(st.message().empty()) << c.rel;
    EXPECT_FALSE(exists(dir.at(std::string(c.rel) + ".tavlen-tmp"))) << c.rel;
  }
  EXPECT_EQ(dir.read("file"), "a file where a folder should be");
  EXPECT_EQ(dir.read("folder/inside"), "x");
}

TEST(WriteAtomic, ManyWritersOfOnePathNeverMix) {
  harness::tempDir dir;
  const std::string path = dir.at("shared.bin");
  constexpr int kWriters = 24;
  std::vector<std::string> payloads;
  // Payloads differ in both letter and length, from 200000 "a" to 223207 "x", so a cut-off or
  // blended file equals none of them.
  for (int i = 0; i < kWriters; ++i)
    payloads.push_back(std::string(200000 + 1009 * i, static_cast<char>('a' + i)));
  // The file must exist before the reader starts, or a read that finds nothing would count as
  // mixed.
  ASSERT_TRUE(writeAtomic(path, payloads[0], 0644).ok());
  // Threads share `payloads` without a lock because nothing changes it from here on.
  auto whole = [&](const std::string& s) {
    for (const auto& p : payloads)
      if (s == p) return true;
    return false;
  };
  std::atomic<bool> done{false};
  std::atomic<int> mixed{0}, failed{0};
  std::thread reader([&] {
    while (!done)
      if (!whole(dir.read("shared.bin"))) ++mixed;
  });
  std::vector<std::thread> writers;
  // `i` is copied since the loop goes on changing it; everything else is shared by reference and
  // outlives the joins.
  for (int i = 0; i < kWriters; ++i)
    writers.emplace_back([&, i] {
      for (int round = 0; round < 5; ++round)
        if (!writeAtomic(path, payloads[i], 0644).ok()) ++failed;
    });
  for (auto& w : writers) w.join();
  // Set only after the writers are joined, so the reader overlaps their work, and before its own
  // join, which would otherwise never return.
  done = true;
  reader.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(mixed, 0);
  // Which writer finishes last is open, so any complete payload passes.
  EXPECT_TRUE(whole(dir.read("shared.bin")));
  EXPECT_FALSE(exists(path + ".tavlen-tmp"));
}

}  // namespace

}  // namespace tavlen
