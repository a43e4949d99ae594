// SIGTERM while long answers are in flight: a large /raw download the client reads slowly and a
// search waiting for a real office conversion. The engine ends at once with status 0, the
// download comes out short but right as far as it goes, the search gets a whole answer or none,
// and nothing is left behind: no file in the tree, no temporary file, no converter or
// LibreOffice process.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <set>
#include <string>

#include "harness.h"

namespace tavlen {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The app's patience with an engine it stops before it kills it.
constexpr auto kShutdownBound = 1500ms;
constexpr size_t kDownloadBytes = 64u << 20;

// The byte at `offset` of the download: every eight bytes spell their own offset, so that a
// byte out of place shows.
char patternAt(uint64_t offset) {
  return static_cast<char>((offset & ~uint64_t{7}) >> (8 * (offset & 7)));
}

void writePattern(const std::string& path, size_t size) {
  std::ofstream out(path, std::ios::binary);
  std::string block(1 << 20, '\0');
  for (uint64_t at = 0; at < size; at += block.size()) {
    for (size_t i = 0; i < block.size(); ++i) block[i] = patternAt(at + i);
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
}

// Every name below `dir`, relative to it.
std::set<std::string> namesBelow(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    names.insert(fs::relative(entry.path(), dir).string());
  return names;
}

// Reads from `fd` until `until` bytes have come or the peer closed, for at most `wait`.
std::string readSome(int fd, size_t until, std::chrono::milliseconds wait) {
  std::string got;
  char buf[65536];
  const auto end = std::chrono::steady_clock::now() + wait;
  while (got.size() < until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t n = ::recv(fd, buf, std::min(sizeof buf, until - got.size()), 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

// The engine started with its own temporary folder, where the converter works too.
std::unique_ptr<harness::engine> engineWithTemporaryFolder(const std::string& root,
                                                           const std::string& tmp) {
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", tmp.c_str(), 1);
  auto e = std::make_unique<harness::engine>(root);
  if (old)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  return e;
}

TEST(Shutdown, TerminationDuringLongAnswersCutsThemCleanly) {
  harness::tempDir root, tmp;
  writePattern(root.at("big.bin"), kDownloadBytes);
  root.write("note.rtf", "{\\rtf1\\ansi searchable words\\par}");
  const auto treeBefore = namesBelow(root.path());
  auto e = engineWithTemporaryFolder(root.path(), tmp.path());
  // One conversion first, so that the converter's profile exists before the engine is stopped.
  ASSERT_EQ(e->get("/api/file?path=note.rtf").status, 200);

  const int download = harness::connectLoopback(e->port());
  ASSERT_GE(download, 0);
  const std::string request =
      "GET /raw?path=big.bin HTTP/1.1\r\nHost: " + e->host() + "\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(::send(download, request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));
  std::string got = readSome(download, 1 << 20, 10s);
  const size_t headEnd = got.find("\r\n\r\n");
  ASSERT_NE(headEnd, std::string::npos) << got.substr(0, 200);
  ASSERT_TRUE(got.starts_with("HTTP/1.1 200")) << got.substr(0, headEnd);
  ASSERT_NE(got.find("Content-Length: " + std::to_string(kDownloadBytes)), std::string::npos);

  auto search = std::async(std::launch::async, [&] {
    return harness::rawExchange(e->port(),
                                "GET /api/search?q=searchable HTTP/1.1\r\nHost: " + e->host() +
                                    "\r\nConnection: close\r\n\r\n",
                                30s);
  });
  // The converter reads the document through a link in the engine's temporary folder.
  ASSERT_TRUE(harness::eventually([&] {
    return !harness::processesNaming(tmp.at("tavlen-open-"), 0ms).empty();
  })) << "the search's conversion runs";

  const auto signalled = std::chrono::steady_clock::now();
  ASSERT_EQ(::kill(e->pid(), SIGTERM), 0);
  EXPECT_EQ(e->waitExit(kShutdownBound), 0) << e->stderrText();
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, kShutdownBound);

  got += readSome(download, kDownloadBytes, 10s);
  ::close(download);
  const std::string_view body = std::string_view(got).substr(headEnd + 4);
  EXPECT_LT(body.size(), kDownloadBytes) << "the download is cut off";
  size_t wrong = 0;
  while (wrong < body.size() && body[wrong] == patternAt(wrong)) ++wrong;
  EXPECT_EQ(wrong, body.size()) << "the first wrong byte of the download";

  const std::string answer = search.get();
  if (!answer.empty()) {
    const auto replies = harness::parseReplies(answer);
    ASSERT_EQ(replies.size(), 1u) << answer;
    EXPECT_EQ(replies[0].status, 200);
    EXPECT_NE(replies[0].body.find("\"results\""), std::string::npos) << answer;
  }

  EXPECT_EQ(harness::processesNaming(tmp.path(), 5s), std::vector<std::string>{})
      << "a converter or LibreOffice outlived the engine";
  EXPECT_EQ(namesBelow(root.path()), treeBefore);
  // The converter's profile is kept for the next conversions; nothing else remains beside the
  // harness's own folder for the engine's output.
  const std::string converterFolder = "tavlen-textutil-" + std::to_string(::geteuid());
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(tmp.path()))
    if (!entry.path().filename().string().starts_with("kivo-test-"))
      left.insert(entry.path().filename().string());
  for (const auto& entry : fs::directory_iterator(tmp.at(converterFolder)))
    left.insert(converterFolder + "/" + entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{converterFolder, converterFolder + "/profile-1"}));
}

}  // namespace

}  // namespace tavlen
