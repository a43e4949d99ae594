// Saving an edited text through the real engine: encodings, line ends and permission bits
// survive, refusals leave files alone, the conflict window, concurrent saves of one file, an
// engine killed in the middle of a save, and writes that fail half-way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "edit_helpers.h"
#include "harness.h"

namespace tavlen {

namespace {

using edit_test::member;
using edit_test::parsed;
using edit_test::saveBody;

constexpr char kGBMiddleText[] = "\xD6\xD0\xCE\xC4";  // 中文 in GB18030
// A char array, not a std::string: joining it to a literal needs a std::string on one side, as the
// tables below do.
constexpr char kBOM[] = "\xEF\xBB\xBF";

// The old file decides how the sent text is stored. A CRLF counts only when both its bytes lie in
// the first 20,000: with 19998 letters before it the pair ends at byte 20,000 and the new text
// gets CRLF, with 19999 it straddles the edge and the text is stored as sent. A file without CRLF
// keeps whatever mix of line ends is sent.
TEST(Save, KeepsEncodingLineEndsAndPermissions) {
  struct {
    const char* name;
    std::string file, before;
    mode_t mode;
    std::string text, after;
  } cases[] = {
      {"plain UTF-8 keeps the sent line ends", "a.md", "old\n", 0644, "a\nb\r\nc", "a\nb\r\nc"},
      {"CRLF file gets CRLF", "b.txt", "x\r\ny\r\n", 0644, "a\nb\r\nc\n", "a\r\nb\r\nc\r\n"},
      {"CRLF only beyond 20,000 bytes", "c.txt", std::string(20000, 'a') + "\r\n", 0644, "a\nb",
       "a\nb"},
      {"CRLF straddling byte 20,000", "d.txt", std::string(19999, 'a') + "\r\n", 0644, "a\nb",
       "a\nb"},
      {"CRLF ending at byte 20,000", "e.txt", std::string(19998, 'a') + "\r\n", 0644, "a\nb",
       "a\r\nb"},
      {"byte-order mark written again", "f.md", std::string(kBOM) + "old", 0644, "新",
       std::string(kBOM) + "新"},
      {"GB18030 stays GB18030", "g.txt", kGBMiddleText, 0644, "新的中文",
       "\xD0\xC2\xB5\xC4\xD6\xD0\xCE\xC4"},
      {"GB18030 with CRLF", "h.txt", std::string(kGBMiddleText) + "\r\n", 0644, "中\n文",
       "\xD6\xD0\r\n\xCE\xC4"},
      {"owner-only file stays owner-only", "i.md", "x", 0600, "y", "y"},
      {"executable script stays executable", "run.sh", "#!/bin/sh\n", 0755, "echo hi\n",
       "echo hi\n"},
      {"group-readable file", "j.csv", "a,b\n", 0640, "c,d\n", "c,d\n"},
      {"empty text", "k.md", "something", 0644, "", ""},
  };
  harness::tempDir root;
  for (const auto& c : cases) {
    // The mode is set afterwards by chmod, which the process's creation mask does not reduce, so
    // each file starts with exactly the bits of its row.
    root.write(c.file, c.before);
    ::chmod(root.at(c.file).c_str(), c.mode);
  }
  harness::engine e(root.path());
  for (const auto& c : cases) {
    auto r = e.post("/api/save", saveBody(c.file, c.text));
    ASSERT_EQ(r.status, 200) << c.name << ": " << r.body;
    EXPECT_EQ(root.read(c.file), c.after) << c.name;
    // The bits of the creation mask are taken off the expectation: under a mask of 027, a file of
    // 0644 is expected as 0640, under 022 it stays 0644.
    EXPECT_EQ(edit_test::permissionBits(root.at(c.file)), c.mode & ~edit_test::creationMask())
        << c.name;
    // The name beside the file with this ending must be free again once a save has been answered.
    EXPECT_FALSE(edit_test::exists(root.at(c.file) + ".tavlen-tmp")) << c.name;
    // The answer carries the file's new time, the same one a later save must send.
    struct stat st {};
    ::stat(root.at(c.file).c_str(), &st);
    const jsonValue answer = parsed(r.body);
    const jsonValue* mtime = member(answer, "mtime");
    ASSERT_NE(mtime, nullptr) << c.name;
    // Exact equality holds only if both sides round alike. The nanosecond count is near 1.7e18,
    // beyond the 2^53 up to which a double holds every integer, so the sum is rounded before the
    // division; another order of operations could land on a neighbouring double.
    EXPECT_EQ(mtime->number, (st.st_mtim.tv_sec * 1000000000.0 + st.st_mtim.tv_nsec) / 1e9)
        << c.name;
    // Sends the time just received back as the base of a second save: an answer of 409 here would
    // mean a page conflicts with its own save.
    EXPECT_EQ(e.post("/api/save", saveBody(c.file, c.text, mtime->number)).status, 200) << c.name;
  }
}

// {"path":"a.md","text":…,"extra":[0,0,…]} with `count` zeros in the unknown member.
std::string bodyWithValues(const std::string& text, size_t count) {
  // The text goes between the quotes unescaped, so it must hold no quote, backslash or control
  // character.
  std::string zeros;
  // `count` digits and `count` - 1 commas, so two bytes for each value are enough.
  zeros.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) zeros += i ? ",0" : "0";
  return R"({"path":"a.md","text":")" + text + R"(","extra":[)" + zeros + "]}";
}

// All rows save to the same a.md, and what one row leaves is there for the next; "content" is
// therefore compared only where the save is answered 200. A null text is treated as an absent one
// and saves an empty file, while a member of a wrong type refuses the whole body.
TEST(Save, ReadsMembersByTypeAndWithoutRegardToCase) {
  harness::tempDir root;
  root.write("a.md", "old");
  harness::engine e(root.path());
  // In the surrogate row the engine sees JSON escapes: a high or low half alone becomes U+FFFD,
  // the pair d83d de00 becomes one character of four bytes, and the doubled backslash stays a
  // backslash followed by the letters ud800.
  struct {
    const char* name;
    std::string body;
    int status;
    std::string content;
  } cases[] = {
      {"names in other cases", R"({"PATH":"a.md","Text":"one"})", 200, "one"},
      {"unknown members ignored", R"({"path":"a.md","text":"two","extra":{"x":[1]}})", 200, "two"},
      // Two copies of one member, in any case: which would count is not for the engine to guess.
      {"member twice", R"({"path":"none.md","Path":"a.md","text":"three"})", 400, ""},
      {"member twice, one of a wrong type", R"({"path":5,"path":"a.md","text":"x"})", 400, ""},
      {"member twice, one null", R"({"path":"a.md","text":"x","TEXT":null})", 400, ""},
      {"unknown member twice", R"({"path":"a.md","text":"three","x":1,"X":2})", 200, "three"},
      {"null members are absent", R"({"path":"a.md","text":null,"baseMtime":null,"force":null})",
       200, ""},
      {"not JSON", "path=a.md", 400, ""},
      {"a list", R"(["a.md"])", 400, ""},
      {"null body", "null", 400, ""},
      {"trailing garbage", R"({"path":"a.md","text":"x"} x)", 400, ""},
      {"number for path", R"({"path":5,"text":"x"})", 400, ""},
      {"number for text", R"({"path":"a.md","text":5})", 400, ""},
      {"text for baseMtime", R"({"path":"a.md","text":"x","baseMtime":"1"})", 400, ""},
      {"text for force", R"({"path":"a.md","text":"x","force":"true"})", 400, ""},
      {"list for text", R"({"path":"a.md","text":["x"]})", 400, ""},
      {"lone surrogates become U+FFFD",
       R"({"path":"a.md","text":"a\ud800b\uDC00c\ud83d\ude00\\ud800\ud83d"})", 200,
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"
       "c\xF0\x9F\x98\x80\\ud800\xEF\xBF\xBD"},
      {"many values in an unknown member", bodyWithValues("four", 200000), 200, "four"},
      // A flood of small values would cost the engine gigabytes to hold.
      {"more values than any page sends", bodyWithValues("five", 8000000), 400, ""},
  };
  for (const auto& c : cases) {
    auto r = e.post("/api/save", c.body);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
    if (c.status == 400) {
      EXPECT_EQ(r.body, R"({"error":"请求格式错误"})") << c.name;
    } else {
      EXPECT_EQ(root.read("a.md"), c.content) << c.name;
    }
  }
}

// Refusals must come before anything is written, so the contents are looked at again after the
// table. Apart from the file that is too large, all rows share one message, whatever the reason.
TEST(Save, RefusesWhatCannotBeEdited) {
  harness::tempDir root, outside;
  outside.write("secret.md", "outside");
  root.write("doc.pdf", "%PDF-1.4");
  root.write("photo.png", "png");
  root.mkdir("folder.md");
  root.symlink(outside.path(), "out");
  root.symlink(outside.at("secret.md"), "link.md");
  // The limit is on the file already there, not on the text sent: big.txt is one byte over 8 MiB
  // and refused although "changed" has seven bytes, while exact.txt, right at 8 MiB, can be saved.
  root.write("exact.txt", std::string(8 << 20, 'x'));
  root.write("big.txt", std::string((8 << 20) + 1, 'x'));
  // A pipe with a text name and no process at its other end; a blocking open of it would leave the
  // request waiting.
  ASSERT_EQ(::mkfifo(root.at("pipe.md").c_str(), 0644), 0);
  harness::engine e(root.path());
  const std::string notEditable = R"({"error":"这个文件不能编辑"})";
  struct {
    const char* path;
    int status;
    std::string body;
  } cases[] = {
      {"doc.pdf", 400, notEditable},
      {"photo.png", 400, notEditable},
      {"folder.md", 400, notEditable},
      {"", 400, notEditable},
      {"missing.md", 400, notEditable},
      {"../secret.md", 400, notEditable},
      {"out/secret.md", 400, notEditable},
      {"link.md", 400, notEditable},
      {"pipe.md", 400, notEditable},
      {"big.txt", 400, R"({"error":"文件太大,不能在这里编辑"})"},
  };
  for (const auto& c : cases) {
    auto r = e.post("/api/save", saveBody(c.path, "changed"));
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(r.body, c.body) << c.path;
  }
  EXPECT_EQ(outside.read("secret.md"), "outside");
  EXPECT_EQ(root.read("doc.pdf"), "%PDF-1.4");
  // A save edits an existing file and must not create one.
  EXPECT_FALSE(edit_test::exists(root.at("missing.md")));
  EXPECT_EQ(root.read("big.txt").size(), (8u << 20) + 1);
  EXPECT_EQ(e.post("/api/save", saveBody("exact.txt", "small")).status, 200);
  EXPECT_EQ(root.read("exact.txt"), "small");
}

TEST(Save, ConflictWindowIsOneMillisecondEitherWay) {
  harness::tempDir root;
  const std::string file = root.write("a.md", "original");
  harness::engine e(root.path());
  const struct timespec stamp = {1700000000, 123456789};
  // Formed as in the first test, whole nanoseconds divided once, so that it equals the "mtime" in
  // the conflict answer to the last bit.
  const double seen = (stamp.tv_sec * 1000000000.0 + stamp.tv_nsec) / 1e9;
  // Near 1.7e9 seconds neighbouring doubles lie about 0.24 microseconds apart, so offsets of 0.5
  // and 2 ms stay clear of the 1 ms edge whatever the rounding. With "force" true even a base of 1
  // is accepted; with false the base is compared as usual.
  struct {
    const char* name;
    std::string body;
    bool saved;
  } cases[] = {
      {"0.5 ms later", saveBody("a.md", "x", seen + 0.0005), true},
      {"0.5 ms earlier", saveBody("a.md", "x", seen - 0.0005), true},
      {"same time", saveBody("a.md", "x", seen), true},
      {"2 ms later", saveBody("a.md", "x", seen + 0.002), false},
      {"2 ms earlier", saveBody("a.md", "x", seen - 0.002), false},
      {"a day off", saveBody("a.md", "x", seen - 86400), false},
      {"no baseMtime", saveBody("a.md", "x"), true},
      {"forced", R"({"path":"a.md","text":"x","baseMtime":1,"force":true})", true},
      {"force false", R"({"path":"a.md","text":"x","baseMtime":1,"force":false})", false},
  };
  for (const auto& c : cases) {
    // A save changes both content and time, so each row starts over; the time is set last because
    // writing the file would move it.
    root.write("a.md", "original");
    harness::setMtime(file, stamp.tv_sec, stamp.tv_nsec);
    auto r = e.post("/api/save", c.body);
    if (c.saved) {
      EXPECT_EQ(r.status, 200) << c.name << ": " << r.body;
      EXPECT_EQ(root.read("a.md"), "x") << c.name;
    } else {
      EXPECT_EQ(r.status, 409) << c.name;
      jsonValue v = parsed(r.body);
      // Stops here if a member is missing, since the checks below index the list.
      ASSERT_EQ(v.members.size(), 2u) << c.name << ": " << r.body;
      EXPECT_EQ(v.members[0].name, "error");
      EXPECT_EQ(v.members[0].value.text, "conflict");
      EXPECT_EQ(v.members[1].name, "mtime");
      // The conflict answer names the time the file has now, not the one that was sent.
      EXPECT_EQ(v.members[1].value.number, seen) << c.name;
      EXPECT_EQ(root.read("a.md"), "original") << c.name;
    }
  }
}

// Many writers save one file at once while a reader watches it: the file always holds the
// old text or exactly one writer's whole text.
TEST(Save, ConcurrentSavesOfOneFileNeverMix) {
  harness::tempDir root;
  const std::string initial = "initial\n";
  root.write("a.md", initial);
  harness::engine e(root.path());
  e.token();
  constexpr int kWriters = 16;
  // Each writer has its own letter and length, from 300001 bytes of 'A' to 418786 of 'P', so a mix
  // of two texts, a cut one or one with a tail left from a longer one equals none of them.
  std::vector<std::string> texts;
  for (int i = 0; i < kWriters; ++i)
    texts.push_back(std::string(300000 + i * 7919, static_cast<char>('A' + i)) + "\n");
  // The first text is accepted throughout, but only the first round starts from it; later rounds
  // start from the last winner's text.
  auto isWhole = [&](const std::string& content) {
    if (content == initial) return true;
    for (const auto& t : texts)
      if (content == t) return true;
    return false;
  };

  for (int round = 0; round < 3; ++round) {
    std::atomic<bool> done{false};
    // Atomic because the reader and all writers count while the others run.
    std::atomic<int> mixed{0}, saved{0};
    std::thread reader([&] {
      while (!done)
        if (!isWhole(root.read("a.md"))) ++mixed;
    });
    std::vector<std::thread> writers;
    // Each thread takes `i` by value, as the loop goes on changing it; the rest is shared by
    // reference and outlives the joins.
    for (int i = 0; i < kWriters; ++i)
      writers.emplace_back([&, i] {
        if (e.post("/api/save", saveBody("a.md", texts[i])).status == 200) ++saved;
      });
    // The order matters: the writers finish first, then the reader is told to stop, so it watches
    // the file for as long as any save can run.
    for (auto& w : writers) w.join();
    done = true;
    reader.join();
    // No body carries a baseMtime, so no save may be turned down as a conflict: all 16 must be
    // stored one after another.
    EXPECT_EQ(saved, kWriters);
    EXPECT_EQ(mixed, 0);
    const std::string last = root.read("a.md");
    EXPECT_TRUE(isWhole(last) && last != initial) << "round " << round;
    EXPECT_FALSE(edit_test::exists(root.at("a.md.tavlen-tmp")));
  }
}

// Saves from one loaded time at once, as two pages editing the same file: one is saved, every
// other meets its new time as a conflict, and the file holds the text of the one answered 200.
TEST(Save, ConcurrentSavesFromOneLoadedTimeSaveOnlyOne) {
  harness::tempDir root;
  const std::string file = root.write("a.md", "initial\n");
  harness::engine e(root.path());
  e.token();
  constexpr int kWriters = 16;
  for (int round = 0; round < 3; ++round) {
    root.write("a.md", "initial\n");
    // Whole seconds are exact in a double, so each writer's base equals the file's time. The first
    // save moves the file to the present, far outside the window around this time, and that is
    // what turns the others away.
    harness::setMtime(file, 1700000000 + round, 0);
    // One slot for each thread, set to its size beforehand, so the threads write without a lock.
    std::vector<int> statuses(kWriters);
    std::vector<std::thread> writers;
    for (int i = 0; i < kWriters; ++i)
      writers.emplace_back([&, i] {
        statuses[i] =
            e.post("/api/save", saveBody("a.md", "writer " + std::to_string(i), 1700000000 + round))
                .status;
      });
    for (auto& w : writers) w.join();
    int savedBy = -1;
    for (int i = 0; i < kWriters; ++i) {
      if (statuses[i] == 200) {
        // Fails on a second 200: with savedBy already 3, a success of writer 7 names both.
        EXPECT_EQ(savedBy, -1) << "round " << round << ": writers " << savedBy << " and " << i;
        savedBy = i;
      } else {
        EXPECT_EQ(statuses[i], 409) << "round " << round << ", writer " << i;
      }
    }
    // Without a winner there is no text to compare the file with.
    ASSERT_NE(savedBy, -1) << "round " << round;
    EXPECT_EQ(root.read("a.md"), "writer " + std::to_string(savedBy)) << "round " << round;
  }
}

// The engine killed at moments spread over a large save, from its start to well past its end:
// afterwards the file is the old or the new content, never a part.
TEST(Save, KilledEngineLeavesOldOrNewContent) {
  harness::tempDir root;
  // Different letters and different sizes, so a shortened new text or a mixture cannot pass for
  // either.
  const std::string oldText(4 << 20, 'o');
  const std::string newText(24 << 20, 'n');
  const std::string body = saveBody("a.md", newText);
  // The time of one undisturbed save, taken as the measure for the moments of the kill. The first
  // engine ends with the block, before the loop starts its own.
  std::chrono::steady_clock::duration whole;
  {
    root.write("a.md", oldText);
    harness::engine e(root.path());
    e.token();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(e.post("/api/save", body).status, 200);
    whole = std::chrono::steady_clock::now() - start;
  }
  constexpr int kSteps = 12;
  int sawOld = 0, sawNew = 0;
  // Up to twice the measured time; on a machine slowed by other work, later moments follow
  // until a save has been seen to complete.
  for (int step = 0; step <= kSteps || (sawNew == 0 && step <= 4 * kSteps); ++step) {
    // Only a.md is reset. Whatever else a killed save left in the folder is still there when the
    // next engine saves.
    root.write("a.md", oldText);
    harness::engine e(root.path());
    e.token();
    std::thread client([&] {
      // An exception leaving a thread's function would end the whole test program, and a killed
      // engine can make the request throw.
      try {
        e.post("/api/save", body);
      } catch (const std::exception&) {
        // killed before the connection was made
      }
    });
    // Step 0 kills without delay, step 6 after the measured time and step 12 after twice that; the
    // extra steps go up to 48, eight times the measured time.
    std::this_thread::sleep_for(whole * step * 2 / kSteps);
    ::kill(e.pid(), SIGKILL);
    // The client's request ends because the engine is gone. Both it and the process must be
    // finished before the file is read, or the content could still change.
    client.join();
    e.waitExit(std::chrono::seconds(5));
    const std::string content = root.read("a.md");
    ASSERT_TRUE(content == oldText || content == newText)
        << "step " << step << ": " << content.size() << " bytes";
    (content == oldText ? sawOld : sawNew)++;
  }
  // The moments cover both outcomes; either alone would test nothing.
  EXPECT_GT(sawOld, 0);
  EXPECT_GT(sawNew, 0);
}

TEST(Save, FailedWriteKeepsTheOldFile) {
  harness::tempDir root;
  const std::string old = "old content\n";
  root.write("a.md", old);
  // Declared outside the block so that the engine outlives the limit object, which exists only
  // while the process is started.
  std::unique_ptr<harness::engine> e;
  {
    // A child process inherits the file size limit in force when it is started, so the engine
    // keeps 1 MiB as its largest file after this block has ended.
    edit_test::fileSizeLimit limit(1 << 20);
    e = std::make_unique<harness::engine>(root.path());
  }
  // Twice the limit, so the write gets part of the way and then fails; the old content must not
  // have been touched by then, and the partial file must be gone.
  auto r = e->post("/api/save", saveBody("a.md", std::string(2 << 20, 'x')));
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, R"({"error":"保存失败"})");
  EXPECT_EQ(root.read("a.md"), old);
  EXPECT_FALSE(edit_test::exists(root.at("a.md.tavlen-tmp")));
  // Below the limit the same engine saves.
  EXPECT_EQ(e->post("/api/save", saveBody("a.md", "fits")).status, 200);
  EXPECT_EQ(root.read("a.md"), "fits");
}

TEST(Save, ReadOnlyFolderKeepsTheOldFile) {
  harness::tempDir root;
  // The file itself stays writable; what the folder's mode 0555 forbids is adding or replacing an
  // entry in it.
  root.write("ro/a.md", "old");
  ::chmod(root.at("ro").c_str(), 0555);
  std::string why;
  // Permission bits do not hold back the superuser, so this engine has to run without those
  // rights. Where none can be had, the test is skipped with the reason in `why`.
  auto e = edit_test::unprivilegedEngine(why, root.path());
  if (!e) GTEST_SKIP() << why;
  // The folder's mode is put back right after the answer, before any check, so that it is writable
  // again when the folder is removed.
  auto r = e->post("/api/save", saveBody("ro/a.md", "new"));
  ::chmod(root.at("ro").c_str(), 0755);
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, R"({"error":"保存失败"})");
  EXPECT_EQ(root.read("ro/a.md"), "old");
}

}  // namespace

}  // namespace tavlen
