// The program as a Linux user types and reads it: host paths and host names on the command
// line, today's ZIP archives, files that only look like archives, and --version.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "e2e/harness.h"

namespace vls_e2e {
namespace {

namespace fs = std::filesystem;

// D: is the fixture root; the run starts in D:\W, which holds
//   CMakeLists.txt  café.txt  Readme.txt  readme.txt  README.MD  GAME.PAK  EMPTY.ZIP
//   REAL.ZIP  MODERN.ZIP  Long Folder Name/inner file.txt  src/{a.cpp,b.cpp,c.h}
class LinuxTest : public ::testing::Test {
 protected:
  // Adding an entry to a directory changes its modification time, so each subfolder gets its stamp
  // again once its files are in place, and W last of all. Without those Touch calls the "." and
  // ".." rows and the W row would show the time of the run instead of 7:08a.
  void SetUp() override {
    fx.Dir("W", kStamp);
    // Readme.txt and readme.txt can exist side by side only on a case-sensitive file system; on
    // another one the second would replace the first and no README~2 would appear.
    for (const char* name : {"CMakeLists.txt", "caf\u00e9.txt", "Readme.txt", "readme.txt"}) {
      fx.File(std::string("W/") + name, 3, kStamp);
    }
    fx.File("W/README.MD", 24, kStamp, "# Notes\n\nNothing here.\n");
    fx.File("W/GAME.PAK", 40, kStamp, "PACK game data, not an ARC archive......");
    Copy("empty.zip", "EMPTY.ZIP");
    Copy("plain.zip", "REAL.ZIP");
    Copy("modern.zip", "MODERN.ZIP");
    fx.Dir("W/Long Folder Name", kStamp);
    fx.File("W/Long Folder Name/inner file.txt", 5, kStamp);
    fx.Touch("W/Long Folder Name", kStamp);
    fx.Dir("W/src", kStamp);
    for (const char* name : {"a.cpp", "b.cpp", "c.h"})
      fx.File(std::string("W/src/") + name, 1, kStamp);
    fx.Touch("W/src", kStamp);
    fx.Touch("W", kStamp);
  }
  // The copy gets a fresh modification time, hence the Touch afterwards. copy_file throws if the
  // target already exists, so a name may be used once per test.
  void Copy(const std::string& fixture, const std::string& name) {
    fs::copy_file(std::string(VLS_SOURCE_DIR) + "/tests/fixtures/archives/" + fixture,
                  fx.root() + "/W/" + name);
    fx.Touch("W/" + name, kStamp);
  }
  // cwd is relative to the fixture root. env is taken by value and its VLS_DRIVE_D entry is
  // overwritten, so a test can map further drives but cannot move D: away from the fixture.
  Result Run(const std::vector<std::string>& args, const std::string& cwd = "W",
             std::map<std::string, std::string> env = {}) {
    env["VLS_DRIVE_D"] = fx.root();
    return RunVls(args, fx.root() + "/" + cwd, env);
  }
  // The directory line and the entries, without title, volume line and footer.
  std::string Listing(std::vector<std::string> args, const std::string& cwd = "W",
                      std::map<std::string, std::string> env = {}) {
    args.insert(args.end(), {"/NT", "/NV", "/NF"});
    Result r = Run(args, cwd, env);
    // ASSERT_EQ would not compile in a function that returns a value. With EXPECT_EQ the output
    // still goes back to the caller, whose comparison then fails as well and shows the difference.
    EXPECT_EQ(r.code, 0) << r.out;
    return r.out;
  }

  // Host files appear with this stamp as 05-06-24 7:08a. Rows of archive members carry the dates
  // stored in the archive instead.
  static constexpr const char* kStamp = "2024-05-06 07:08";
  // GoogleTest builds a new LinuxTest for each test, so files added or permissions changed in one
  // test do not reach the next.
  Fixture fx;
};

TEST_F(LinuxTest, HostPathsAreListedUnderTheirDosPaths) {
  // The two rows that the *.cpp cases expect. Cases that list all of src append the C.H row, and
  // the a.cpp case cuts this string after its first newline to keep one row.
  const std::string src =
      "A        CPP         1 05-06-24   7:08a\n"
      "B        CPP         1 05-06-24   7:08a\n";
  // Expected where a whole subfolder is listed. A pattern or a single file gives no dot rows, and
  // neither does the root of the drive.
  const std::string dots =
      ".            <DIR>     05-06-24   7:08a\n"
      "..           <DIR>     05-06-24   7:08a\n";
  struct Case {
    std::vector<std::string> args;
    std::string cwd;
    std::string expected;
  } cases[] = {
      {{fx.root() + "/W/src"},
       "W",
       "\n Directory of  D:\\W\\SRC\\*.* \n\n" + dots + src +
           "C        H           1 05-06-24   7:08a\n"},
      {{"src/*.cpp"}, "W", "\n Directory of  D:\\W\\SRC\\*.CPP \n\n" + src},
      {{"./src/*.cpp"}, "W", "\n Directory of  D:\\W\\SRC\\*.CPP \n\n" + src},
      {{"../../W/src/"},
       "W/src",
       "\n Directory of  D:\\W\\SRC\\*.* \n\n" + dots + src +
           "C        H           1 05-06-24   7:08a\n"},
      {{"../src/a.cpp"},
       "W/Long Folder Name",
       "\n Directory of  D:\\W\\SRC\\A.CPP \n\n" + src.substr(0, src.find('\n') + 1)},
      {{"Long Folder Name/inner file.txt"},
       "W",
       "\n Directory of  D:\\W\\LONGFO~1\\INNERF~1.TXT \n\n"
       "INNERF~1 TXT         5 05-06-24   7:08a\n"},
      {{fx.root() + "/"},
       "W",
       "\n Directory of  D:\\*.* \n\n"
       "W            <DIR>     05-06-24   7:08a\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Listing(c.args, c.cwd), c.expected) << c.args[0];
}

// b.cpp lies below both D: (the fixture root) and E: (W/src). The longer root wins, so the result
// is E:\B.CPP and not D:\W\SRC\B.CPP.
TEST_F(LinuxTest, AHostPathBelongsToTheDeepestMappedRoot) {
  EXPECT_EQ(Listing({fx.root() + "/W/src/b.cpp"}, "W", {{"VLS_DRIVE_E", fx.root() + "/W/src"}}),
            "\n Directory of  E:\\B.CPP \n\nB        CPP         1 05-06-24   7:08a\n");
}

// L/locked may be searched but not read: its names cannot be listed, so the folders below it
// are reached by the host names a path gives for them, and it is listed as a folder.
TEST_F(LinuxTest, HostPathsThroughAFolderWhoseNamesCannotBeRead) {
  fx.Dir("L/locked/Mixed Case", kStamp);
  fx.File("L/locked/Mixed Case/Inner.txt", 5, kStamp);
  fx.Touch("L/locked/Mixed Case", kStamp);
  fx.Touch("L/locked", kStamp);
  const std::string locked = fx.root() + "/L/locked";
  // 0311 leaves the owner write and search, and everyone else search alone; nobody has the read
  // bit. chmod does not alter the modification time, so the stamps set just before survive.
  ASSERT_EQ(chmod(locked.c_str(), 0311), 0);
  struct Unlock {
    std::string path;
    // Runs on every way out of the test, including the returns inside ASSERT_EQ and GTEST_SKIP,
    // and before fx is destroyed, so the folder can be read again by then.
    ~Unlock() { chmod(path.c_str(), 0755); }
  } unlock{locked};
  // Root reads directories whatever their permission bits say, which would make the test
  // meaningless. This trial run finds out first whether the program can be started as an ordinary
  // user; exit code 125 is taken to mean that it cannot.
  if (RunVlsAsUser({"--version"}, fx.root()).code == 125) {
    GTEST_SKIP() << "root cannot give up reading past permission bits here";
  }
  // The footer is switched off unless a call passes /-NF, which the last check needs because "File
  // not found" is printed in the footer's place.
  auto run = [this](const std::string& word, const char* footer = "/NF") {
    return RunVlsAsUser({"/NT", "/NV", footer, word}, fx.root() + "/L",
                        {{"VLS_DRIVE_D", fx.root()}})
        .out;
  };
  const std::string inner = "INNER    TXT         5 05-06-24   7:08a\n";
  EXPECT_EQ(run("locked/Mixed Case/"),
            "\n Directory of  D:\\L\\LOCKED\\MIXED CASE\\*.* \n\n"
            ".            <DIR>     05-06-24   7:08a\n"
            "..           <DIR>     05-06-24   7:08a\n" +
                inner);
  EXPECT_EQ(run("locked/Mixed Case/Inner.txt"),
            "\n Directory of  D:\\L\\LOCKED\\MIXED CASE\\INNER.TXT \n\n" + inner);
  // Listing the locked folder itself gives no rows, not even "." and "..", yet it is still treated
  // as a folder, as the *.* shows.
  EXPECT_EQ(run(locked, "/-NF"), "\n Directory of  D:\\L\\LOCKED\\*.* \n\nFile not found\n");
}

TEST_F(LinuxTest, WordsTheDosReadingAcceptsKeepTheirMeaning) {
  // An unknown switch that names no host path is still an error.
  Result unknown = Run({"/nosuch/dir"});
  EXPECT_EQ(unknown.out, "VLS error: Unknown parameter - NOSUCH\n");
  EXPECT_EQ(unknown.code, 1);
  // The word is split at the slash: nosuch is left as a file specification and *.CPP is read as
  // the switch. In /nosuch/dir above, the first switch is already unknown, so the message names
  // NOSUCH and not DIR.
  EXPECT_EQ(Run({"nosuch/*.cpp"}).out, "VLS error: Unknown parameter - *.CPP\n");
  // Glued options, DOS paths with backslashes, and a host path beside options.
  EXPECT_EQ(Run({"src\\*.CPP/NH/NF"}).out,
            "A        CPP         1 05-06-24   7:08a\nB        CPP         1 05-06-24   7:08a\n");
  // /nh/2/nf has the shape of an absolute path but names nothing on the host, so it is read as
  // three options. In two columns the size field is one character narrower than in the
  // single-column rows.
  EXPECT_EQ(Run({"/nh/2/nf", "src/*.cpp"}).out,
            "A        CPP        1 05-06-24   7:08a   B        CPP        1 05-06-24   7:08a\n");
}

TEST_F(LinuxTest, HostNamesTypedAsTheyAreSelectTheirEntries) {
  struct Case {
    const char* typed;
    const char* line;
  } cases[] = {
      {"CMakeLists.txt", "CMAKEL~1 TXT         3 05-06-24   7:08a\n"},
      {"cmakelists.TXT", "CMAKEL~1 TXT         3 05-06-24   7:08a\n"},
      {"caf\u00e9.txt", "CAF\u00c9     TXT         3 05-06-24   7:08a\n"},
      // Two host names that differ only in case: the exact one wins, else the first.
      {"readme.txt", "README~2 TXT         3 05-06-24   7:08a\n"},
      {"Readme.txt", "README~1 TXT         3 05-06-24   7:08a\n"},
      {"README.txt", "README~1 TXT         3 05-06-24   7:08a\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run({"/NH", "/NF", c.typed}).out, c.line) << c.typed;
  }
  // A later file specification names entries of the folder the first one lists.
  EXPECT_EQ(Run({"/NH", "/NF", "src/a.cpp", "AND", "b.cpp"}).out,
            "A        CPP         1 05-06-24   7:08a\nB        CPP         1 05-06-24   7:08a\n");
  // Rows come out sorted by name, not in the order of the specifications: CMAKEL~1 stands before
  // README although *.MD was typed first.
  EXPECT_EQ(Run({"/NH", "/NF", "*.MD", "AND", "CMakeLists.txt"}).out,
            "CMAKEL~1 TXT         3 05-06-24   7:08a\n"
            "README   MD         23 05-06-24   7:08a\n");
  EXPECT_EQ(Listing({"Long Folder Name"}),
            "\n Directory of  D:\\W\\LONGFO~1\\*.* \n\n"
            ".            <DIR>     05-06-24   7:08a\n"
            "..           <DIR>     05-06-24   7:08a\n"
            "INNERF~1 TXT         5 05-06-24   7:08a\n");
}

// Each directory is matched by host name on its own. T and T/two hold both spellings, so
// readme.txt is README~2 there; in T/sub it has no rival and is plain README.TXT, and the file
// README without an extension is not selected.
TEST_F(LinuxTest, ATypedHostNameSelectsItsEntryInEveryDirectoryOfAWalk) {
  // Below W\T the same host names have other 8.3 names, or none.
  fx.Dir("W/T", kStamp);
  for (const char* name : {"T/Readme.txt", "T/readme.txt", "T/sub/readme.txt", "T/sub/README",
                           "T/two/Readme.txt", "T/two/long_name.doc", "T/two/readme.txt"}) {
    // The folder is made just before a file needs it. Dir is called again for later files in the
    // same folder, so it has to accept one that exists.
    if (std::string(name).find("/sub/") != std::string::npos) fx.Dir("W/T/sub", kStamp);
    if (std::string(name).find("/two/") != std::string::npos) fx.Dir("W/T/two", kStamp);
    fx.File(std::string("W/") + name, 2, kStamp);
  }
  for (const char* dir : {"W/T/sub", "W/T/two", "W/T"}) fx.Touch(dir, kStamp);
  EXPECT_EQ(Run({"/S", "/NH", "/NF", "readme.txt", "AND", "long_name.doc"}, "W/T").out,
            "README~2 TXT         2 05-06-24   7:08a\n"
            "README   TXT         2 05-06-24   7:08a\n"
            "LONG_N~1 DOC         2 05-06-24   7:08a\n"
            "README~2 TXT         2 05-06-24   7:08a\n");
}

// The pkg folder counts as one of the 5 files. The members add up to 22 + 500 + 16 + 13 = 551
// bytes, less than the archive's own 632, so the saving is negative.
TEST_F(LinuxTest, ZipMembersWithPathsAndUtf8Names) {
  EXPECT_EQ(Run({"/NH", "/NF", "MODERN.ZIP"}).out,
            "MODERN   ZIP\u25c4\u2555     632 05-06-24   7:08a 5 files, 551 bytes, -14.71% saved\n"
            "pkg         \u2500\u2524       0 05-06-23   7:08a\n"
            "__init__ py \u2500\u2524      22 05-06-23   7:08a\n"
            "core     py \u2500\u2524     500 05-06-23   7:08a\n"
            "caf\u00e9     txt\u2500\u2524      16 12-24-22   6:30p\n"
            "na\u00efve __ htm\u2500\u2518      13 01-02-22   3:04a\n");
}

// README.MD (Markdown), GAME.PAK (no ARC) and EMPTY.ZIP have nothing their readers could
// show, so they are plain files in every column mode; REAL.ZIP is an archive. Byte totals
// count all four alike.
TEST_F(LinuxTest, OnlyFilesWhoseReaderShowsSomethingAreDrawnAsArchives) {
  const std::vector<std::string> four = {"/NH", "*.MD",      "AND", "*.PAK",
                                         "AND", "EMPTY.ZIP", "AND", "REAL.ZIP"};
  // Works on a copy, so four stays unchanged for the next call, and the extra switches follow the
  // file specifications.
  auto with = [&four](std::initializer_list<std::string> more) {
    std::vector<std::string> args = four;
    args.insert(args.end(), more);
    return args;
  };
  const std::string members =
      "readme   txt\u2500\u2524    1350 03-04-21   5:06a\n"
      "a        c  \u2500\u2524       6 12-31-99  11:59p\n"
      "data     bin\u2500\u2524    3000 12-31-99  11:59p\n"
      "docs        \u2500\u2524       0 06-15-10  12:00p\n"
      "longfile htm\u2500\u2518    1350 03-04-21   5:06a\n";
  const std::string plain =
      "EMPTY    ZIP        22 05-06-24   7:08a\n"
      "GAME     PAK        40 05-06-24   7:08a\n"
      "README   MD         23 05-06-24   7:08a\n";
  Result one = Run(four);
  // {FREE} stands for the free space, which differs between machines. The 9 files are 4 host files
  // plus 5 members, but the bytes are those of the host files alone: 22 + 40 + 23 + 2731 = 2,816.
  // The saving compares 2731 with the members' 5706 bytes.
  EXPECT_TRUE(OutputMatches(plain +
                                "REAL     ZIP\u25c4\u2555    2731 05-06-24   7:08a 5 files, 5706 "
                                "bytes, 52.14% saved\n" +
                                members +
                                "        9 File(s)      2,816 bytes\n"
                                "{FREE} bytes free\n",
                            one.out))
      << one.out;
  // Without the counting pass (/NCF) a probe decides the same.
  EXPECT_EQ(Run(with({"/NF", "/NCF"})).out,
            plain + "REAL     ZIP\u25c4\u2555    2731 05-06-24   7:08a\n" + members);
  // An archive starts a row of its own: README.MD leaves its second cell empty and a blank line
  // follows. The members then continue in the cells after REAL.ZIP.
  EXPECT_EQ(Run(with({"/NF", "/2"})).out,
            "EMPTY    ZIP       22 05-06-24   7:08a   GAME     PAK       40 05-06-24   7:08a\n"
            "README   MD        23 05-06-24   7:08a \n"
            "\n"
            "REAL     ZIP     2731 05-06-24   7:08a\u25c4\u252c\u2500readme   txt     1350 "
            "03-04-21   5:06a\n"
            "a        c          6 12-31-99  11:59p\u2500\u253c\u2500data     bin     3000 "
            "12-31-99  11:59p\n"
            "docs                0 06-15-10  12:00p\u2500\u2534\u2500longfile htm     1350 "
            "03-04-21   5:06a\n");
  // Sizes are rounded up to whole K: 22 bytes give 1K, 1350 give 2K and 2731 give 3K, while the
  // empty docs stays at 0K.
  EXPECT_EQ(Run(with({"/NF", "/4"})).out,
            "EMPTY    ZIP   1K   GAME     PAK   1K   README   MD    1K   REAL     ZIP   3K\u2550"
            "\u25ba\n"
            "readme   txt   2K\u2500\u2500\u25baa        c     1K\u2500\u2500\u25badata     bin   "
            "3K\u2500\u2500\u25badocs           0K\u2500\u25ba\n"
            "longfile htm   2K   \n");
}

TEST_F(LinuxTest, VersionIsOneLineAndALicence) {
  Result r = Run({"--version"});
  // The whole first line is compared, so anything added after the number fails. The two newlines
  // counted next are this line and the licence line.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "vls 1.35");
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
  EXPECT_NE(r.out.find("License"), std::string::npos) << r.out;
  EXPECT_EQ(r.code, 0);
  // An ordinary option in front of --version changes nothing in the output.
  EXPECT_EQ(Run({"/W", "--version"}).out, r.out);
}

}  // namespace
}  // namespace vls_e2e
