// Whole Linux trees through the built program: a tree that changes while the walk waits on a
// full pipe, a folder of large archives, and a tree deeper than the host's path limit.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace vls_e2e {
namespace {

namespace fs = std::filesystem;

size_t CountOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The part of `out` from the directory line of `dir` on.
std::string From(const std::string& out, const std::string& dir) {
  size_t at = out.find(" Directory of  " + dir + "\\*.* ");
  return at == std::string::npos ? std::string() : out.substr(at);
}

// `out` without its free-space lines, which move between runs.
std::string WithoutFreeSpace(const std::string& out) {
  std::string kept;
  for (size_t at = 0, end; at < out.size(); at = end + 1) {
    end = std::min(out.find('\n', at), out.size());
    std::string_view line(out.data() + at, end - at);
    if (line.find(" bytes free") == std::string_view::npos) kept.append(line).append("\n");
  }
  return kept;
}

TEST(LargeTreesTest, TheWalkListsWhatItsSearchShowedWhileTheTreeChanges) {
  Fixture fx;
  fx.Dir("R", "2001-01-01 00:00");
  // AAA is long enough to fill the pipe, so the program is inside it when the tree changes.
  fx.Dir("R/aaa", "2001-01-01 00:00");
  for (int i = 0; i < 6000; ++i) fx.File("R/aaa/f" + std::to_string(i), 1, "2001-01-01 00:00");
  for (const char* dir : {"b", "c", "d", "longdirname_m"}) {
    fx.Dir(std::string("R/") + dir, "2001-01-01 00:00");
    fx.File(std::string("R/") + dir + "/in_" + dir + ".txt", 1, "2001-01-01 00:00");
    fx.Touch(std::string("R/") + dir, "2001-01-01 00:00");
  }
  fx.Touch("R/aaa", "2001-01-01 00:00");
  fx.Touch("R", "2001-01-01 00:00");
  bool changed = false;
  Result r =
      RunVlsBlocked({"D:\\R", "/S", "/NT", "/NV"}, fx.root(), {{"VLS_DRIVE_D", fx.root()}}, [&] {
        // A sibling that would take LONGDI~1 in a new reading of R, and
        // a directory removed before the walk comes to it.
        fx.Dir("R/longdirname_a", "2001-01-01 00:00");
        fx.File("R/longdirname_a/in_a.txt", 1, "2001-01-01 00:00");
        fs::remove_all(fx.root() + "/R/b");
        changed = true;
      });
  ASSERT_TRUE(changed);
  EXPECT_EQ(r.code, 0);
  std::string aaa = From(r.out, "D:\\R\\AAA");
  aaa = aaa.substr(0, aaa.find(" Directory of  D:\\R\\B"));
  EXPECT_EQ(CountOf(aaa, "\nF"), 6000u) << "AAA listed whole";
  // B was gone by the time the walk came to it: reported as a directory that cannot be read,
  // and the walk goes on.
  EXPECT_TRUE(
      OutputMatches(" Directory of  D:\\R\\B\\*.* \n"
                    "\n"
                    "File not found\n"
                    "\n"
                    " Directory of  D:\\R\\C\\*.* \n"
                    "\n"
                    ".            <DIR>     01-01-01  12:00a\n"
                    "..           <DIR>     01-01-01  12:00a\n"
                    "IN_C     TXT         1 01-01-01  12:00a\n"
                    "        3 File(s)          1 bytes\n"
                    "{FREE} bytes free\n"
                    "\n"
                    " Directory of  D:\\R\\D\\*.* \n"
                    "\n"
                    ".            <DIR>     01-01-01  12:00a\n"
                    "..           <DIR>     01-01-01  12:00a\n"
                    "IN_D     TXT         1 01-01-01  12:00a\n"
                    "        3 File(s)          1 bytes\n"
                    "{FREE} bytes free\n"
                    "\n"
                    " Directory of  D:\\R\\LONGDI~1\\*.* \n"
                    "\n"
                    ".            <DIR>     01-01-01  12:00a\n"
                    "..           <DIR>     01-01-01  12:00a\n"
                    "IN_LON~1 TXT         1 01-01-01  12:00a\n"
                    "        3 File(s)          1 bytes\n"
                    "{FREE} bytes free\n",
                    From(r.out, "D:\\R\\B")))
      << From(r.out, "D:\\R\\B");
}

// Directories that were left alone for a while are read ahead of the walk, with the lines of
// their plain entries made as they are read; a tree made moments ago is read as the walk
// comes to each directory; and a run that polls for keys after every line (/1K) writes every
// line itself. All three give the same listing, whatever else the entries need: a picture's
// and a program's comments, an archive's extension, a hidden entry, descriptions, and a limit
// on the entries of each directory that cuts into the lines made ahead.
TEST(LargeTreesTest, ATreeReadAheadListsAsATreeReadAsTheWalkComes) {
  Fixture fx;
  const std::string day = "2001-01-01 00:00";
  for (const char* dir : {"R/A/SUB", "R/B", "R/C"}) fx.Dir(dir, day);
  fx.File("R/A/ONE.TXT", 10, day);
  fx.File("R/A/TWO.DAT", 2000, "1999-05-06 17:45");
  fx.File("R/A/PIC.GIF", 13, day, std::string("GIF89a\x40\x01\xC8\x00\x00\x00\x00", 13));
  fx.File("R/A/TOOL.EXE", 64, day, "MZ");
  fx.File("R/A/ARC.ZIP", 30, day);
  fx.File("R/A/.hidden", 1, day);
  fx.File("R/A/SUB/X.TXT", 1, day);
  fx.File("R/B/DESCRIPT.ION", 20, day, "ONE.TXT first file\r\n");
  fx.File("R/B/ONE.TXT", 1, day);
  fx.File("R/B/TWO.TXT", 2, day);
  for (int i = 0; i < 30; ++i) fx.File("R/C/N" + std::to_string(i) + ".TXT", i, day);
  for (const char* dir : {"R/A/SUB", "R/A", "R/B", "R/C", "R"}) fx.Touch(dir, day);
  const std::vector<std::vector<std::string>> mixes = {
      {"D:\\R", "/S", "/NT", "/NV"}, {"D:\\R", "/S", "/1ST5"}, {"D:\\R", "/S", "/NH", "/NF"}};
  std::map<std::string, std::string> env = {{"VLS_DRIVE_D", fx.root()}};
  std::vector<std::string> asTheWalkComes;
  for (const auto& args : mixes) {
    asTheWalkComes.push_back(WithoutFreeSpace(RunVls(args, fx.root(), env).out));
  }
  // Changes within the granularity of a directory's times could not be told apart: only a
  // directory left alone for a while is read ahead.
  sleep(3);
  for (size_t k = 0; k < mixes.size(); ++k) {
    Result ahead = RunVls(mixes[k], fx.root(), env);
    EXPECT_EQ(ahead.code, 0);
    EXPECT_EQ(WithoutFreeSpace(ahead.out), asTheWalkComes[k]) << mixes[k][2];
    std::vector<std::string> lineByLine = mixes[k];
    lineByLine.push_back("/1K");
    EXPECT_EQ(WithoutFreeSpace(RunVls(lineByLine, fx.root(), env).out), asTheWalkComes[k])
        << mixes[k][2];
  }
  EXPECT_NE(asTheWalkComes[0].find("ONE      TXT         1 01-01-01  12:00a first file"),
            std::string::npos)
      << asTheWalkComes[0];
}

// A folder larger than a reading ahead takes has the lines of its plain entries made on the
// pool, a little ahead of the listing: it lists as a run that writes every line itself (/1K)
// does, with entries that need more than a plain line scattered through it and a limit that
// ends the listing inside the lines made ahead.
TEST(LargeTreesTest, ALargeFolderListsTheSameWhetherThePoolMakesItsLinesOrNot) {
  Fixture fx;
  const std::string day = "2001-01-01 00:00";
  fx.Dir("BIG/SUBDIR", day);
  fx.File("BIG/.hidden", 1, day);
  for (int i = 0; i < 6000; ++i) {
    char name[32];
    const char* ext = i % 509 == 0 ? "ZIP" : i % 701 == 0 ? "GIF" : "TXT";
    std::snprintf(name, sizeof name, "BIG/F%04d.%s", i, ext);
    if (i % 701 == 0 && i % 509 != 0) {
      fx.File(name, 13, day, std::string("GIF89a\x40\x01\xC8\x00\x00\x00\x00", 13));
    } else {
      fx.File(name, i, i % 3 == 0 ? "1999-05-06 17:45" : day);
    }
  }
  fx.Touch("BIG/SUBDIR", day);
  fx.Touch("BIG", day);
  std::map<std::string, std::string> env = {{"VLS_DRIVE_D", fx.root()}};
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"D:\\BIG", "/NH"}, {"D:\\BIG", "/1ST2500"}, {"D:\\BIG", "/NH", "/NF"}}) {
    Result made = RunVls(args, fx.root(), env);
    EXPECT_EQ(made.code, 0);
    args.push_back("/1K");
    Result byLine = RunVls(args, fx.root(), env);
    EXPECT_EQ(WithoutFreeSpace(made.out), WithoutFreeSpace(byLine.out)) << args[1];
    EXPECT_GE(std::count(made.out.begin(), made.out.end(), '\n'), 2500) << args[1];
  }
}

TEST(LargeTreesTest, AFolderOfLargeArchivesIsListedWhole) {
  Fixture fx;
  fx.Dir("Z", "2001-01-01 00:00");
  std::string make = "python3 " + std::string(VLS_SOURCE_DIR) +
                     "/tests/fixtures/archives/make_large_zips.py " + fx.root() + "/Z";
  ASSERT_EQ(std::system(make.c_str()), 0) << make;
  for (const char* zip : {"big0.zip", "big1.zip", "big2.zip"}) {
    fx.Touch(std::string("Z/") + zip, "2001-01-01 00:00");
  }
  // An entry after the archives: a default line limit would drop it without a word.
  fx.File("Z/zlast.txt", 4, "2001-01-01 00:00");
  fx.Touch("Z", "2001-01-01 00:00");
  Result r = RunVls({"/NH"}, fx.root() + "/Z", {{"VLS_DRIVE_D", fx.root()}});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2 + 3 + 120000 + 1 + 2);
  for (const char* member : {"a0m00000 txt", "a1m20000 txt", "a2m39999 txt"}) {
    EXPECT_EQ(CountOf(r.out, member), 1u) << member;
  }
  EXPECT_NE(r.out.find("a2m39999 txt\u2500\u2518       5 12-31-99  11:58p\n"
                       "ZLAST    TXT         4 01-01-01  12:00a\n"
                       "   120006 File(s)"),
            std::string::npos)
      << r.out.substr(r.out.size() - 300);
}

// Creates `levels` directories inside each other below `dirFd`, each named by its level and
// padded to `length` characters; returns their names.
std::vector<std::string> MakeChain(int dirFd, int levels, size_t length) {
  std::vector<std::string> names;
  int fd = dup(dirFd);
  for (int k = 1; k <= levels; ++k) {
    std::string name = "d" + std::to_string(100 + k).substr(1);
    name.resize(length, 'x');
    EXPECT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
    int file = openat(fd, "f.txt", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    EXPECT_GE(file, 0);
    close(file);
    int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
    names.push_back(name);
  }
  close(fd);
  return names;
}

// Removes what `dirFd` holds, however deep: the fixture's own removal goes by paths.
void EmptyAt(int dirFd) {
  int fd = dup(dirFd);
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) return;
  std::vector<std::string> subdirs, files;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    (e->d_type == DT_DIR ? subdirs : files).push_back(name);
  }
  closedir(dir);
  for (const std::string& name : files) unlinkat(dirFd, name.c_str(), 0);
  for (const std::string& name : subdirs) {
    int sub = openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (sub >= 0) {
      EmptyAt(sub);
      close(sub);
    }
    unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
  }
}

TEST(LargeTreesTest, ATreeDeeperThanTheHostPathLimit) {
  Fixture fx;
  fx.Dir("deep", "2001-01-01 00:00");
  int top = open((fx.root() + "/deep").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(top, 0);
  // 45 levels of 154 characters: about 7,000 bytes of host path, past the 4,096 of PATH_MAX.
  std::vector<std::string> names = MakeChain(top, 45, 154);
  std::string deepest = fx.root() + "/deep";
  for (const std::string& name : names) deepest += "/" + name;
  ASSERT_GT(deepest.size(), static_cast<size_t>(PATH_MAX));

  // The walk reaches its 32 levels below the start, whatever the length of the host path.
  Result walk =
      RunVls({"/S", "/NT", "/NV", "/NF"}, fx.root() + "/deep", {{"VLS_DRIVE_D", fx.root()}});
  EXPECT_EQ(walk.code, 0);
  EXPECT_EQ(CountOf(walk.out, " Directory of  D:\\DEEP"), 33u);
  EXPECT_EQ(CountOf(walk.out, "F        TXT"), 33u);
  std::string last = "D:\\DEEP";
  for (int k = 1; k <= 32; ++k) last += "\\D" + std::to_string(100 + k).substr(1) + "XXX~1";
  EXPECT_NE(walk.out.find(" Directory of  " + last + "\\*.* "), std::string::npos) << last;

  // Started inside the 45th folder, that folder is the current directory.
  Result here = RunVls({"/NT", "/NV", "/NF"}, deepest, {{"VLS_DRIVE_D", fx.root()}});
  EXPECT_EQ(here.code, 0);
  std::string dir = "D:\\DEEP";
  for (int k = 1; k <= 45; ++k) dir += "\\D" + std::to_string(100 + k).substr(1) + "XXX~1";
  std::string header = "\n Directory of  " + dir + "\\*.* \n\n";
  EXPECT_EQ(here.out.substr(0, header.size()), header) << here.out;
  EXPECT_EQ(std::count(here.out.begin(), here.out.end(), '\n'), 5) << "only . and ..";

  // Host paths typed two folders up name what they name, though the host path of a folder
  // in them passes the limit.
  std::string above = deepest.substr(0, deepest.rfind('/'));
  above = above.substr(0, above.rfind('/'));
  std::string aboveDir = dir.substr(0, dir.rfind('\\'));
  struct Case {
    std::string word, listed;
  } cases[] = {
      {names[43] + "/f.txt", aboveDir + "\\F.TXT"},
      {names[43] + "/*.txt", aboveDir + "\\*.TXT"},
      {names[43] + "/" + names[44] + "/", dir + "\\*.*"},
  };
  for (const Case& c : cases) {
    Result typed = RunVls({"/NT", "/NV", "/NF", c.word}, above, {{"VLS_DRIVE_D", fx.root()}});
    EXPECT_EQ(typed.code, 0) << c.word << "\n" << typed.out;
    EXPECT_NE(typed.out.find("\n Directory of  " + c.listed + " \n"), std::string::npos)
        << c.word << "\n"
        << typed.out;
  }

  EmptyAt(top);
  close(top);
}

// Host paths typed relative to a working directory deeper than the host's path limit name
// what they name for the shell: the folder above, a file in it, and the ways back down.
TEST(LargeTreesTest, HostPathsBelowAWorkingDirectoryDeeperThanTheHostPathLimit) {
  Fixture fx;
  fx.Dir("deep", "2001-01-01 00:00");
  int top = open((fx.root() + "/deep").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(top, 0);
  std::vector<std::string> names = MakeChain(top, 30, 154);
  std::string deepest = fx.root() + "/deep";
  for (const std::string& name : names) deepest += "/" + name;
  ASSERT_GT(deepest.size(), static_cast<size_t>(PATH_MAX));
  const std::map<std::string, std::string> env = {{"VLS_DRIVE_D", fx.root()}};
  auto run = [&](const std::string& word) {
    Result r = RunVls({"/NT", "/NV", "/NF", word}, deepest, env);
    EXPECT_EQ(r.code, 0) << word << "\n" << r.out;
    return r.out;
  };
  std::string above = run("..\\");
  EXPECT_NE(above.find("F        TXT"), std::string::npos) << above;
  EXPECT_EQ(run("../"), above);
  EXPECT_EQ(run("../f.txt"), run("..\\F.TXT"));
  EXPECT_EQ(run("../../" + names[names.size() - 2] + "/f.txt"), run("..\\F.TXT"));
  EXPECT_EQ(run("../" + names.back() + "/"), run("."));
  EXPECT_EQ(run("../" + names.back() + "/."), run("."));

  EmptyAt(top);
  close(top);
}

}  // namespace
}  // namespace vls_e2e
