// Runs that cannot go on as asked: few file descriptors, output that cannot be written, a
// working directory that cannot be read, memory that runs out, a hostile disk image. Each
// either lists exactly what a run without the fault lists, or ends with a line that says why
// and exit code 1; none lists another folder or stops short without a word.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "fixtures/images/image_fixture.h"

namespace vls_e2e {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// The listing without its free-space lines, which follow the disk from run to run.
std::string WithoutFreeSpace(const std::string& listing) {
  std::istringstream in(listing);
  std::string out, line;
  while (std::getline(in, line)) {
    if (line.find("bytes free") == std::string::npos) out += line + "\n";
  }
  return out;
}

// A tree 30 levels deep, each level with a file, a description file and an archive, so that
// a listing of it opens files at every level while it stands there.
void MakeDeepTree(Fixture& fx) {
  std::string path = "T";
  for (int level = 1; level <= 30; ++level) {
    fx.Dir(path, "2020-01-01 10:00");
    fx.File(path + "/NOTE.TXT", 10 + level, "2020-01-01 10:00");
    fx.File(path + "/DESCRIPT.ION", 0, "2020-01-01 10:00",
            "note.txt level " + std::to_string(level) + "\r\n");
    std::filesystem::copy_file(std::string(VLS_SOURCE_DIR) + "/tests/fixtures/archives/plain.zip",
                               fx.root() + "/" + path + "/PLAIN.ZIP");
    fx.Touch(path + "/PLAIN.ZIP", "2020-01-01 10:00");
    path += "/S" + std::to_string(level);
  }
}

TEST(Descriptors, ATreeIsListedWholeUnderAnyLimitFrom16) {
  Fixture fx;
  MakeDeepTree(fx);
  // D: is the fixture, so that no other folder of /tmp changes the names of its path.
  const std::map<std::string, std::string> env = {{"VLS_DRIVE_D", fx.root()}};
  ShellResult free = RunShell("exec \"$VLS\" /S", fx.root() + "/T", env);
  ASSERT_EQ(free.code, 0);
  ASSERT_EQ(free.err, "");
  std::string expected = WithoutFreeSpace(free.out);
  size_t directories = 0;
  for (size_t at = expected.find(" Directory of "); at != std::string::npos;
       at = expected.find(" Directory of ", at + 1)) {
    ++directories;
  }
  ASSERT_EQ(directories, 30u);
  for (int limit : {16, 20, 32, 64}) {
    SCOPED_TRACE("ulimit -n " + std::to_string(limit));
    ShellResult r = RunShell("ulimit -n " + std::to_string(limit) + " && exec \"$VLS\" /S",
                             fx.root() + "/T", env);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(WithoutFreeSpace(r.out), expected);
  }
}

TEST(Descriptors, TooFewForAnyListingSayWhy) {
  // The sanitizers' own checks need descriptors (a pipe to test memory with).
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizers need descriptors of their own";
  Fixture fx;
  MakeDeepTree(fx);
  const std::map<std::string, std::string> env = {{"VLS_DRIVE_D", fx.root()}};
  std::string full = RunShell("exec \"$VLS\" /S", fx.root() + "/T", env).out;
  // Below 4 the dynamic loader itself fails; at 5 the listing is complete.
  for (int limit : {4}) {
    SCOPED_TRACE("ulimit -n " + std::to_string(limit));
    ShellResult r = RunShell("ulimit -n " + std::to_string(limit) + " && exec \"$VLS\" /S",
                             fx.root() + "/T", env);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "vls: Too many open files\n");
    // What was listed is the start of the listing, never another folder's.
    std::string listed = WithoutFreeSpace(r.out);
    EXPECT_EQ(WithoutFreeSpace(full).compare(0, listed.size(), listed), 0) << r.out;
  }
}

TEST(Descriptors, AWorkingDirectoryOfAnyDepth) {
  Fixture fx;
  // Deeper than the usual limit of 1024 descriptors, and far deeper than 16.
  std::string path = fx.root() + "/W";
  std::filesystem::create_directories(path);
  std::string deep = "W";
  for (int level = 0; level < 1100; ++level) deep += "/d";
  {
    // One level at a time: the whole path is longer than the host takes at once.
    std::string at = fx.root();
    for (size_t start = 0; start < deep.size();) {
      size_t end = deep.find('/', start);
      if (end == std::string::npos) end = deep.size();
      at += "/" + deep.substr(start, end - start);
      ASSERT_TRUE(std::filesystem::create_directory(at) || std::filesystem::is_directory(at));
      start = end + 1;
    }
    std::ofstream(at + "/HERE.TXT") << "here";
  }
  std::string cwd = fx.root() + "/" + deep;
  const std::map<std::string, std::string> env = {{"VLS_DRIVE_D", fx.root()}};
  ShellResult free = RunShell("exec \"$VLS\" /NV", cwd, env);
  ASSERT_EQ(free.code, 0) << free.err;
  ASSERT_NE(free.out.find("HERE     TXT"), std::string::npos) << free.out;
  for (int limit : {16, 1024}) {
    SCOPED_TRACE("ulimit -n " + std::to_string(limit));
    ShellResult r =
        RunShell("ulimit -n " + std::to_string(limit) + " && exec \"$VLS\" /NV", cwd, env);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(WithoutFreeSpace(r.out), WithoutFreeSpace(free.out));
  }
}

TEST(WriteErrors, AFailedWriteSaysSoAndAClosedPipeDoesNot) {
  Fixture fx;
  MakeDeepTree(fx);
  ShellResult full = RunShell("exec \"$VLS\" /S >/dev/full", fx.root());
  EXPECT_EQ(full.code, 1);
  EXPECT_EQ(full.err, "vls: write error: No space left on device\n");
  // The reader is gone before the first write.
  ShellResult pipe =
      RunShell("( sleep 0.3; \"$VLS\" /S; echo \"code $?\" >&2 ) | true; wait", fx.root());
  EXPECT_EQ(pipe.err, "code 1\n");
}

TEST(WriteErrors, AFullDiskCutsTheListingWithALine) {
  Fixture fx;
  MakeDeepTree(fx);
  // A small file system of its own, where the system lets this test mount one.
  ShellResult r = RunShell(
      "mkdir small && unshare -rm sh -c 'mount -t tmpfs -o size=8k tmpfs small || exit 99; "
      "\"$VLS\" /S > small/out; echo \"code $?\" >&2; wc -c < small/out'",
      fx.root());
  if (r.code != 0) GTEST_SKIP() << "no tmpfs to fill here: " << r.err;
  EXPECT_EQ(r.err, "vls: write error: No space left on device\ncode 1\n");
  EXPECT_EQ(r.out, "8192\n");
}

TEST(WorkingDirectory, OneThatCannotBeReadIsNeverStoodInFor) {
  Fixture fx;
  fx.Dir("a/b", "2020-01-01 10:00");
  const std::string fatal = TitleLine() + "VLS error: Error reading drive.  Canceling directory.\n";
  ShellResult removed = RunShell("mkdir x && cd x && rmdir ../x && exec \"$VLS\"", fx.root());
  EXPECT_EQ(removed.code, 1);
  EXPECT_EQ(removed.out, fatal);
  ShellResult walk = RunShell("mkdir y && cd y && rmdir ../y && exec \"$VLS\" /S", fx.root());
  EXPECT_EQ(walk.code, 1);
  EXPECT_EQ(walk.out, fatal);
  // A folder above that may not be searched: the run cannot stand in the folder below it.
  ShellResult denied = RunShell(
      "cd a/b && chmod 0 .. && \"$VLS\"; code=$?; chmod 755 ..; exit $code", fx.root(), {}, true);
  if (denied.code == 125) GTEST_SKIP() << "permission bits cannot bind here";
  EXPECT_EQ(denied.code, 1);
  EXPECT_EQ(denied.out, fatal);
}

TEST(Memory, RunningOutSaysSoAndEndsTheRun) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer's shadow memory needs no limit";
  Fixture fx;
  fx.Dir("empty", "2020-01-01 10:00");
  fx.Dir("many", "2020-01-01 10:00");
  // Long names, so that the folder's names alone need more than the limit below, however
  // little the program keeps of each entry.
  const std::string longPart(200, 'x');
  for (int i = 0; i < 40000; ++i) {
    std::ofstream(fx.root() + "/many/entry" + std::to_string(100000 + i) + longPart + ".txt");
  }
  // Enough for the program and a small folder, not for a folder of 40,000 long names.
  const std::string limited = "ulimit -v 10000 && exec \"$VLS\"";
  ShellResult small = RunShell(limited, fx.root() + "/empty");
  ASSERT_EQ(small.code, 0) << small.err;
  ShellResult many = RunShell(limited, fx.root() + "/many");
  EXPECT_EQ(many.code, 1);
  EXPECT_EQ(many.err, "vls: not enough memory\n");
  ShellResult sorted = RunShell(limited + " /O:N", fx.root() + "/many");
  EXPECT_EQ(sorted.code, 1);
}

TEST(CodePage, RawBytesOnlyWhereNoTerminalReadsThem) {
  Fixture fx;
  fx.Dir("d", "2020-01-01 10:00");
  fx.File("d/NOTE.TXT", 1, "2020-01-01 10:00");
  // A description that would set the terminal's title and ring its bell.
  fx.File("d/DESCRIPT.ION", 0, "2020-01-01 10:00", "note.txt \x1b]0;TITLE\x07 a note\r\n");
  Result file = RunVls({"/NH", "/NF"}, fx.root() + "/d", {{"VLS_CODEPAGE", "437"}});
  EXPECT_NE(file.out.find('\x1b'), std::string::npos) << "redirected, the bytes go as they are";
  Result terminal = RunVlsOnTerminal({"/NH", "/NF"}, fx.root() + "/d", {{"VLS_CODEPAGE", "437"}});
  EXPECT_EQ(terminal.out.find('\x1b'), std::string::npos) << terminal.out;
  EXPECT_EQ(terminal.out.find('\x07'), std::string::npos) << terminal.out;
  EXPECT_NE(terminal.out.find("\u2190"), std::string::npos) << "ESC shows as its glyph";
}

TEST(Images, ADirectoryBombIsListedOnceAndSoon) {
  Fixture fx;
  ASSERT_TRUE(vls::testing::WriteImageFixture("bomb", fx.root() + "/bomb.img"));
  // Seconds, not the minutes a bomb of the size of a diskette took.
  ShellResult r =
      RunShell("exec env VLS_DRIVE_A=bomb.img timeout 20 \"$VLS\" 'A:\\' /S /E", fx.root());
  ASSERT_EQ(r.code, 0) << r.err;
  size_t lines = static_cast<size_t>(std::count(r.out.begin(), r.out.end(), '\n'));
  // 400 entries in the chain and 100 directories that start in it, each listed once and
  // empty: what the chain holds was read as part of the first.
  EXPECT_LE(lines, 400u + 5 * 101 + 20);
  EXPECT_NE(r.out.find("      400 File(s)"), std::string::npos);
  EXPECT_NE(r.out.find(" Directory of  A:\\BOMB\\D001\\*.* \n\nFile not found\n"),
            std::string::npos);
}

}  // namespace
}  // namespace vls_e2e
