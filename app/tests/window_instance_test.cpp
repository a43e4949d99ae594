// One Kivo per user under Xvfb: a later launch hands its document to the running window and
// ends at once, and a socket left by an instance that ended stands in no launch's way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "window_harness.h"
#include "window_steps.h"

namespace kivo::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

TEST(WindowInstance, ALaterLaunchOpensItsDocumentInTheRunningWindowAndEnds) {
  AppRun app;
  write(app.dir() / "docs/a.md", "# a\n");
  write(app.dir() / "other/b.md", "# b\n");
  ASSERT_TRUE(startShowing(app, app.dir() / "docs/a.md", "a.md"))
      << joined(app.state()) << app.errorOutput();

  // Nothing to open: the running window keeps its document.
  EXPECT_EQ(app.launchAnother({"--flag"}, seconds(30)), 0);
  EXPECT_EQ(app.windowTitle(), "a.md — Kivo");

  // A path relative to the later launch's folder, in another folder: the running app serves
  // that folder instead, with one engine as before.
  const fs::path relative = fs::relative(app.dir() / "other/b.md");
  ASSERT_TRUE(relative.is_relative());
  EXPECT_EQ(app.launchAnother({"--flag", relative.string()}, seconds(30)), 0);
  EXPECT_TRUE(waitFor([&] { return app.windowTitle() == "b.md — Kivo"; })) << joined(app.state());
  EXPECT_TRUE(waitFor([&] { return app.engines().size() == 1; }));
  EXPECT_EQ(app.stop(SIGTERM), 0);
}

TEST(WindowInstance, ASocketLeftByAnInstanceThatEndedStandsInNoLaunchsWay) {
  AppRun app;
  // What an instance killed outright leaves: its socket, bound and never removed.
  const std::string left = (app.dir() / "runtime/kivo.socket").string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, left.c_str(), left.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(fd);
  ASSERT_TRUE(fs::exists(left));

  write(app.dir() / "docs/a.md", "# a\n");
  write(app.dir() / "docs/b.md", "# b\n");
  ASSERT_TRUE(startShowing(app, app.dir() / "docs/a.md", "a.md"))
      << joined(app.state()) << app.errorOutput();
  EXPECT_EQ(app.launchAnother({(app.dir() / "docs/b.md").string()}, seconds(30)), 0);
  EXPECT_TRUE(waitFor([&] { return app.windowTitle() == "b.md — Kivo"; })) << joined(app.state());
  EXPECT_EQ(app.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace kivo::testing
