// The program as a Linux user types its words: paths whose last part looks like an option,
// names missing from a folder, what a shell makes of a pattern, patterns that only host names
// can match, long names beside the 8.3 ones, host paths for xargs, and the free space of the
// file system a folder is on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "e2e/harness.h"

namespace vls_e2e {
namespace {

namespace fs = std::filesystem;

// A word quoted for sh.
std::string Quoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// D: is the fixture root; the run starts in D:\W, which holds
//   a.zip b.zip c.zip  notes.txt  proj/s/main.c  data/1  src/{a.cpp,b.cpp}  docs/{x.txt,y.txt}
class LinuxUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fx.Dir("W", kStamp);
    for (const char* zip : {"a.zip", "b.zip", "c.zip"}) Copy("plain.zip", zip);
    fx.File("W/notes.txt", 5, kStamp);
    fx.Dir("W/proj/s", kStamp);
    fx.File("W/proj/s/main.c", 7, kStamp);
    fx.Dir("W/data", kStamp);
    fx.File("W/data/1", 1, kStamp);
    fx.Dir("W/src", kStamp);
    fx.File("W/src/a.cpp", 2, kStamp);
    fx.File("W/src/b.cpp", 3, kStamp);
    fx.Dir("W/docs", kStamp);
    fx.File("W/docs/x.txt", 4, kStamp);
    fx.File("W/docs/y.txt", 6, kStamp);
    for (const char* dir : {"W/proj/s", "W/proj", "W/data", "W/src", "W/docs", "W"}) {
      fx.Touch(dir, kStamp);
    }
  }
  void Copy(const std::string& fixture, const std::string& name) {
    fs::copy_file(std::string(VLS_SOURCE_DIR) + "/tests/fixtures/archives/" + fixture,
                  fx.root() + "/W/" + name);
    fx.Touch("W/" + name, kStamp);
  }
  Result Run(std::vector<std::string> args, const std::string& cwd = "W",
             std::map<std::string, std::string> env = {}) {
    env["VLS_DRIVE_D"] = fx.root();
    return RunVls(args, fx.root() + "/" + cwd, env);
  }
  // The run without title, volume line and footer.
  Result Listing(std::vector<std::string> args, const std::string& cwd = "W") {
    args.insert(args.end(), {"/NT", "/NV", "/NF"});
    return Run(args, cwd);
  }

  static constexpr const char* kStamp = "2024-05-06 07:08";
  Fixture fx;
};

TEST_F(LinuxUserTest, WordsWithASlashAreTheirHostPathsWhereTheyNameOne) {
  const std::string main = "MAIN     C           7 05-06-24   7:08a\n";
  const std::string dots =
      ".            <DIR>     05-06-24   7:08a\n"
      "..           <DIR>     05-06-24   7:08a\n";
  struct Case {
    std::string word;
    std::string out;
    int code;
  } cases[] = {
      // The last part reads as an option, but the path exists as typed.
      {"proj/s", "\n Directory of  D:\\W\\PROJ\\S\\*.* \n\n" + dots + main, 0},
      {"data/1", "\n Directory of  D:\\W\\DATA\\1*.* \n\n1                    1 05-06-24   7:08a\n",
       0},
      // No such path: the option it reads as (/D, day-month-year dates).
      {"src/d",
       "\n Directory of  D:\\W\\SRC\\*.* \n\n" +
           std::string(".            <DIR>     06-05-24   7:08a\n"
                       "..           <DIR>     06-05-24   7:08a\n"
                       "A        CPP         2 06-05-24   7:08a\n"
                       "B        CPP         3 06-05-24   7:08a\n"),
       0},
      // A name missing from a folder that exists matches nothing there (completed as a first
      // file specification is: a short extension is a prefix).
      {"src/nothere.c", "\n Directory of  D:\\W\\SRC\\NOTHERE.C* \n\nFile not found\n", 0},
      {fx.root() + "/W/nothere.txt", "\n Directory of  D:\\W\\NOTHERE.TXT \n\nFile not found\n", 0},
      {"/nothere.txt", "\n Directory of  C:\\NOTHERE.TXT \n\nFile not found\n", 0},
      // A folder that is missing, or a lone switch-like word, keeps the DOS error.
      {"nosuch/x.c", "VLS error: Unknown parameter - X.C\n", 1},
      {"/nothere", "VLS error: Unknown parameter - NOTHERE\n", 1},
  };
  for (const Case& c : cases) {
    Result r = Run({"/NT", "/NV", "/-NF", c.word});
    // The footer is the "File not found" line or the two lines of counts.
    std::string out = r.out;
    if (c.out.find("File not found") == std::string::npos && r.code == 0) {
      out = out.substr(0, out.rfind('\n', out.size() - 2));
      out = out.substr(0, out.rfind('\n') + 1);
    }
    EXPECT_EQ(out, c.out) << c.word;
    EXPECT_EQ(r.code, c.code) << c.word;
  }
}

// What the shell makes of vls *.zip and vls docs/*.txt lists what the quoted pattern lists,
// under a directory line with the first name; more names than file specifications fit in
// the table make no difference.
TEST_F(LinuxUserTest, AShellsExpansionOfAPatternListsLikeThePattern) {
  // The entry lines and the footer's count line; the free space may move between two runs.
  auto body = [](const std::string& out) {
    std::string rest = out.substr(out.find("\n\n", 2) + 2);
    return rest.substr(0, rest.rfind('\n', rest.size() - 2) + 1);
  };
  Result quoted = Run({"/NT", "/NV", "*.zip"});
  Result expanded = Run({"/NT", "/NV", "a.zip", "b.zip", "c.zip"});
  EXPECT_EQ(expanded.code, 0);
  EXPECT_EQ(expanded.out.substr(0, expanded.out.find("\n\n", 2)),
            "\n Directory of  D:\\W\\a.zip ... ");
  EXPECT_EQ(body(expanded.out), body(quoted.out));
  Result docs = Run({"/NT", "/NV", "docs/x.txt", "docs/y.txt"});
  EXPECT_EQ(docs.out.substr(0, docs.out.find("\n\n", 2)),
            "\n Directory of  D:\\W\\DOCS\\x.txt ... ");
  EXPECT_EQ(body(docs.out), body(Run({"/NT", "/NV", "docs/*.txt"}).out));
  std::vector<std::string> many;
  for (int i = 0; i < 12; ++i) {
    std::string name = "m" + std::to_string(i) + ".dat";
    fx.File("W/" + name, i, kStamp);
    many.push_back(name);
  }
  Result twelve = Listing(many);
  EXPECT_EQ(std::count(twelve.out.begin(), twelve.out.end(), '\n'), 3 + 12) << twelve.out;
  // One name and AND is the DOS grammar as ever.
  Result joined = Listing({"a.zip", "and", "notes.txt", "/NEC"});
  EXPECT_EQ(joined.out,
            "\n Directory of  D:\\W\\A.ZIP AND NOTES.TXT \n\n"
            "A        ZIP      2731 05-06-24   7:08a\n"
            "NOTES    TXT         5 05-06-24   7:08a\n");
}

TEST_F(LinuxUserTest, ARowOfNamesThatIsNoPatternsExpansionAsksForTheQuotedPattern) {
  const std::string quote =
      "Error: Quote the pattern so that the shell leaves it to VLS, as in vls '*.zip'\n";
  for (const auto& words :
       std::vector<std::vector<std::string>>{{"a.zip", "b.zip", "docs/x.txt"},  // two folders
                                             {"a.zip", "b.zip", "and", "notes.txt"},
                                             {"*.txt", "and", "a.zip", "b.zip"},
                                             {"not", "a.zip", "b.zip"},
                                             {"a.zip", "b.zip", "nothere.zip"}}) {
    Result r = Run(words);
    EXPECT_EQ(r.out, quote) << words[0] << " " << words[2];
    EXPECT_EQ(r.code, 1);
  }
  // Two names of which the second names nothing are the DOS grammar's error.
  EXPECT_EQ(Run({"a.zip", "nothere.zip"}).out,
            "\nError: File specifications like NOTHERE.ZIP must be separations by ANDs or BUTs.\n");
}

// Patterns that no 8.3 name can mean list what ls lists for them; valid DOS patterns keep the
// DOS rules, whatever the case of the host names.
TEST_F(LinuxUserTest, HostPatternsListWhatLsLists) {
  fx.Dir("P", kStamp);
  for (const char* name :
       {"a.tar.gz", "b.TAR.GZ", "c.tar.gzip", "myconfig", "config.h", ".config.bak", "page.html",
        "PAGE.HTM", "page.htm", "caf\u00e9.txt", "x y.txt", "Makefile"}) {
    fx.File(std::string("P/") + name, 1, kStamp);
  }
  const std::string dir = fx.root() + "/P";
  // The same pattern for the program and for bash, in a UTF-8 locale whose order is the
  // bytes' order.
  struct Case {
    const char* pattern;
    const char* bash;
  } cases[] = {{"*.tar.gz", "*.tar.gz"},   {"*config*", "*config*"}, {"*.html", "*.html"},
               {".*config*", ".*config*"}, {"[ab]*", "[ab]*"},       {"caf?.txt", "caf?.txt"},
               {"*.HTML", "*.HTML"},       {"* *", "*\\ *"},         {"[!a-m]*", "[!a-m]*"},
               {"Make*e", "Make*e"}};
  for (const Case& c : cases) {
    std::string ls = CommandOutput("cd " + Quoted(dir) + " && LC_ALL=C.UTF-8 bash -c " +
                           Quoted(std::string("ls -d \"$PWD\"/") + c.bash) + " 2>/dev/null");
    Result vls = RunVls({"/B", "/LFN", "/H", c.pattern}, dir, {{"VLS_DRIVE_D", fx.root()}});
    EXPECT_EQ(vls.out, ls) << c.pattern;
  }
  Result dos = RunVls({"/B", "*.htm"}, dir, {{"VLS_DRIVE_D", fx.root()}});
  EXPECT_EQ(dos.out, "D:\\P\\PAGE~1.HTM  \nD:\\P\\PAGE~2.HTM  \nD:\\P\\PAGE~3.HTM  \n");
}

// Each entry whose 8.3 name is not its host name, and each member stored with more than its
// 8.3 name shows, is told by that name in the comment column.
TEST_F(LinuxUserTest, LongNamesStandBesideTheirShortNames) {
  fx.File("W/CMakeLists.txt", 3, kStamp);
  fx.File("W/README.TXT", 3, kStamp);
  fx.File("W/readme.md", 3, kStamp);
  Copy("modern.zip", "modern.zip");
  fx.Touch("W", kStamp);
  Result r = Listing({"/LFN", "*.txt", "and", "*.md", "and", "modern.zip", "and", "proj"});
  EXPECT_EQ(r.out,
            "\n Directory of  D:\\W\\*.TXT AND *.MD* AND MODERN.ZIP AND PROJ*.* \n\n"
            "CMAKEL~1 TXT         3 05-06-24   7:08a CMakeLists.txt\n"
            "README   TXT         3 05-06-24   7:08a\n"
            "MODERN   ZIP\u25c4\u2555     632 05-06-24   7:08a modern.zip\n"
            "pkg         \u2500\u2524       0 05-06-23   7:08a\n"
            "__init__ py \u2500\u2524      22 05-06-23   7:08a pkg/__init__.py\n"
            "core     py \u2500\u2524     500 05-06-23   7:08a pkg/core.py\n"
            "caf\u00e9     txt\u2500\u2524      16 12-24-22   6:30p pkg/data/caf\u00e9.txt\n"
            "na\u00efve __ htm\u2500\u2518      13 01-02-22   3:04a docs/na\u00efve __.html\n"
            "NOTES    TXT         5 05-06-24   7:08a notes.txt\n"
            "PROJ         <DIR>     05-06-24   7:08a proj\n"
            "README   MD          3 05-06-24   7:08a readme.md\n");
  // The shown case counts: under /L the lower-case names are the host names.
  Result lower = Listing({"/LFN", "/L", "notes.txt"});
  EXPECT_EQ(lower.out,
            "\n Directory of  d:\\w\\notes.txt \n\nnotes    txt         5 05-06-24   7:08a\n");
  // Only one column has a comment column.
  EXPECT_EQ(Listing({"/LFN", "/2", "notes.txt"}).out,
            "\n Directory of  D:\\W\\NOTES.TXT \n\nNOTES    TXT        5 05-06-24   7:08a \n");
}

// /B /LFN writes host paths as the host holds them, one a line, for xargs -d '\n'.
TEST_F(LinuxUserTest, BareLongNamesGoThroughXargs) {
  fx.File("W/with space.txt", 1, kStamp);
  fx.File("W/caf\u00e9.txt", 1, kStamp);
  fx.File(
      "W/a\xff"
      "b.txt",
      1, kStamp);  // not UTF-8
  fx.File("W/CMakeLists.txt", 1, kStamp);
  Result r = Run({"/B", "/LFN", "*.txt"});
  const std::string w = fx.root() + "/W/";
  EXPECT_EQ(r.out, w + "CMakeLists.txt\n" + w +
                       "a\xff"
                       "b.txt\n" +
                       w + "caf\u00e9.txt\n" + w + "notes.txt\n" + w + "with space.txt\n");
  std::string listed = CommandOutput("cd " + Quoted(fx.root() + "/W") +
                             " && env -i TZ=UTC VLS_DRIVE_D=" + Quoted(fx.root()) + " " +
                             VLS_BINARY + " /B /LFN '*.txt' | xargs -d '\\n' ls -d && echo ok");
  EXPECT_EQ(listed, r.out + "ok\n");
}

// A sparse file may be far larger than any disk: its size comes out whole, listed as it is
// and sorted.
TEST_F(LinuxUserTest, TheSizeOfASparseFileLargerThanAnyDiskComesOutWhole) {
  char pattern[] = "/dev/shm/vls-e2e-XXXXXX";
  if (mkdtemp(pattern) == nullptr) GTEST_SKIP() << "no /dev/shm";
  std::string dir = pattern;
  struct Remove {
    std::string path;
    ~Remove() { fs::remove_all(path); }
  } remove{dir};
  std::error_code error;
  std::ofstream(dir + "/huge.img").close();
  std::ofstream(dir + "/small.txt") << "12345";
  fs::resize_file(dir + "/huge.img", 9007199254740992000ull, error);
  if (error) GTEST_SKIP() << "this file system keeps no file that large";
  const std::string huge = "HUGE     IMG  9007199254740992000 ";
  const std::string small = "SMALL    TXT         5 ";
  for (const char* order : {"/-O", "/O:N", "/O:-S"}) {
    Result r = RunVls({"/NH", "/NF", "/NEC", order, dir}, "/");
    std::string out = "\n" + r.out;
    size_t hugeAt = out.find("\n" + huge), smallAt = out.find("\n" + small);
    ASSERT_NE(hugeAt, std::string::npos) << order << "\n" << r.out;
    ASSERT_NE(smallAt, std::string::npos) << order << "\n" << r.out;
    EXPECT_LT(hugeAt, smallAt) << order << "\n" << r.out;
  }
}

// The footer's figures are those of the file system that holds the listed folder, as df gives
// them, not those of the drive's root.
TEST_F(LinuxUserTest, FreeSpaceIsThatOfTheFileSystemTheFolderIsOn) {
  struct statvfs shm, root;
  if (statvfs("/dev/shm", &shm) != 0 || statvfs("/", &root) != 0 || shm.f_fsid == root.f_fsid) {
    GTEST_SKIP() << "no tmpfs of its own at /dev/shm";
  }
  char pattern[] = "/dev/shm/vls-e2e-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string dir = pattern;
  struct Remove {
    std::string path;
    ~Remove() { fs::remove_all(path); }
  } remove{dir};
  auto df = [&dir] {
    std::istringstream in(CommandOutput("df -B1 --output=avail,size " + Quoted(dir) + " | tail -n 1"));
    int64_t avail = 0, size = 0;
    in >> avail >> size;
    return std::to_string(avail) + " " + std::to_string(size);
  };
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string before = df();
    Result r = RunVls({"/FF", "/NT", "/NV", "/NH", dir}, "/");
    std::string after = df();
    // The free and used lines: "N bytes free on disk (..)", "M bytes used on disk (..)".
    std::istringstream lines(r.out.substr(r.out.find("free on disk") - 40));
    std::string line;
    std::vector<int64_t> figures;
    while (std::getline(lines, line)) {
      std::string digits;
      for (char c : line.substr(0, line.find(" bytes"))) {
        if (c >= '0' && c <= '9') digits += c;
      }
      if (!digits.empty()) figures.push_back(std::stoll(digits));
    }
    ASSERT_EQ(figures.size(), 2u) << r.out;
    std::string seen = std::to_string(figures[0]) + " " + std::to_string(figures[0] + figures[1]);
    if (seen == before || seen == after) return;
    if (before == after) {
      EXPECT_EQ(seen, before) << r.out;
      return;
    }
  }
  ADD_FAILURE() << "the free space of " << dir << " kept changing";
}

}  // namespace
}  // namespace vls_e2e
