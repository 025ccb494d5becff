/*
 * Runs HostDos, which presents host directories as DOS drives, against real files, links and a
 * FIFO in a temporary directory. The fixture builds a fresh tree for every test and gives its
 * entries a known time, so that names, sizes, attributes and packed times can be compared exactly.
 * Most tests build a HostDos over that tree and read listings through FindAll, which runs one
 * search from FindFirst to its end. What a test changes before building its HostDos is part of
 * what gets read. What it changes after a listing or a lookup checks that names and times already
 * given out keep their meaning.
 */
#include "platform/host/host_dos.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/dos_time.h"
#include "support/fixed_time_zone.h"

namespace vls::platform {
namespace {

namespace fs = std::filesystem;

// 2021-03-04 05:06:08 UTC, the time every fixture entry carries unless a test says otherwise.
constexpr time_t kFixtureTime = 1614834368;

// A small host tree in a temporary directory, mapped as drive D: and entered at D:\SUB:
//   .hidden  CMakeLists.txt  Downloads/a.zip  dangling -> nowhere  link -> sub
//   pipe.zip (a FIFO)  readme.txt  ro.txt (read-only)  sub/inner.txt
class HostDosTest : public testing::Test {
 protected:
  // Everything is created before any time is set, because adding an entry to a directory updates
  // that directory's own modification time. Setting the times earlier would leave the directories
  // with the time of the test run.
  void SetUp() override {

    // mkdtemp writes the generated name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/vls_host_dos_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    Write(".hidden", "h");
    Write("CMakeLists.txt", "cmake");
    fs::create_directory(root_ + "/Downloads");
    Write("Downloads/a.zip", "PK");
    fs::create_directory(root_ + "/sub");
    Write("sub/inner.txt", "inner");
    Write("readme.txt", "hello");
    Write("ro.txt", "ro");
    // Taking away the write bits is what makes RO.TXT list as read-only. Its time can still be set
    // below, since the owner may set explicit times without write permission.
    chmod((root_ + "/ro.txt").c_str(), 0444);
    ASSERT_EQ(mkfifo((root_ + "/pipe.zip").c_str(), 0644), 0);
    fs::create_symlink(root_ + "/nowhere", root_ + "/dangling");
    fs::create_directory_symlink(root_ + "/sub", root_ + "/link");
    // The two symbolic links are left out because utimes follows links: "dangling" would fail for
    // want of a target, and "link" would only set the time of "sub" again.
    for (const char* name : {".hidden", "CMakeLists.txt", "Downloads/a.zip", "Downloads",
                             "sub/inner.txt", "sub", "readme.txt", "ro.txt", "pipe.zip", ""}) {
      SetTime(name, kFixtureTime);
    }
    // lutimes changes the link itself, so the missing target does not matter. "link" gets no such
    // treatment, so its own time is that of its creation.
    struct timeval times[2] = {{kFixtureTime, 0}, {kFixtureTime, 0}};
    lutimes((root_ + "/dangling").c_str(), times);
  }

  void TearDown() override {
    fs::remove_all(root_);
  }

  // Replaces the file if it exists; its directory must exist already. The temporary stream closes
  // at the end of the statement, so the text is written out on return. A failure is not reported
  // here, and a new file also moves the modification time of its directory.
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(root_ + "/" + name, std::ios::binary) << text;
  }
  // Sets access and modification time to the same whole second, following links. A failed ASSERT
  // leaves only this helper: the test is marked as failed but goes on.
  void SetTime(const std::string& name, time_t when) {
    struct timeval times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimes((root_ + "/" + name).c_str(), times), 0) << name;
  }
  // Each call gives a new HostDos with no earlier listings behind it. The second argument is the
  // working directory as a host path, which makes D:\SUB the current directory.
  HostDos MakeDos() { return HostDos({{'D', root_}}, root_ + "/sub"); }

  // Returns the matches in the order the search gives them. `error` receives the result of
  // FindFirst only; the code with which FindNext ends the search is dropped. A search that fails
  // at once gives an empty vector.
  static std::vector<FindRecord> FindAll(Dos& dos, const std::string& pattern, uint8_t mask,
                                         int* error = nullptr) {
    std::vector<FindRecord> out;
    FindState state;
    FindRecord record;
    int result = dos.FindFirst(pattern, mask, state, record);
    if (error != nullptr) *error = result;
    // `record` is reused for each match, so it is copied into `out` before FindNext fills it
    // again.
    while (result == kErrNone) {
      out.push_back(record);
      result = dos.FindNext(state, record);
    }
    return out;
  }
  // Keeps the order and any duplicates, so comparing the result with a list checks the order of
  // the search as well as its contents.
  static std::vector<std::string> Names(const std::vector<FindRecord>& records) {
    std::vector<std::string> names;
    for (const FindRecord& r : records) names.push_back(r.name);
    return names;
  }

  // Has no slash at the end; the helpers and tests add one before each name.
  std::string root_;

 private:
  // As a member it is in place before SetUp and outlasts TearDown. The expected DOS times are the
  // UTC fields of kFixtureTime, so they depend on the zone being fixed.
  vls_test::FixedTimeZone zone_;
};

TEST_F(HostDosTest, StartsInTheWorkingDirectoryOfTheDeepestRoot) {
  HostDos dos = MakeDos();
  EXPECT_EQ(dos.CurrentDrive(), 'D');
  std::string dir;
  ASSERT_TRUE(dos.CurrentDirectory('D', dir));
  EXPECT_EQ(dir, "D:\\SUB");
  // C: was not among the drives given, yet it exists and stands at its root.
  ASSERT_TRUE(dos.CurrentDirectory('C', dir));
  EXPECT_EQ(dir, "C:\\");

  // Both drives hold the working directory. E: wins because its root is the longer path, and the
  // directory is then E:'s root, not D:\SUB.
  HostDos deeper({{'D', root_}, {'E', root_ + "/sub"}}, root_ + "/sub");
  EXPECT_EQ(deeper.CurrentDrive(), 'E');
  ASSERT_TRUE(deeper.CurrentDirectory('E', dir));
  EXPECT_EQ(dir, "E:\\");

  // A long directory name on the way in shows as its alias.
  HostDos downloads({{'D', root_}}, root_ + "/Downloads");
  ASSERT_TRUE(downloads.CurrentDirectory('D', dir));
  EXPECT_EQ(dir, "D:\\DOWNLO~1");

  // No root holds the working directory: C: at its root.
  HostDos outside({{'C', root_ + "/sub"}}, root_);
  EXPECT_EQ(outside.CurrentDrive(), 'C');
  ASSERT_TRUE(outside.CurrentDirectory('C', dir));
  EXPECT_EQ(dir, "C:\\");
}

TEST_F(HostDosTest, FullPath) {
  HostDos dos = MakeDos();
  struct Case {
    const char* path;
    const char* full;
  } cases[] = {
      {"*.*", "D:\\SUB\\*.*"},
      {"..\\other\\*.txt", "D:\\OTHER\\*.TXT"},
      {"D:x", "D:\\SUB\\X"},
      {"d:", "D:\\SUB"},
      {"\\", "D:\\"},
      {"D:..\\..\\..", "D:\\"},
      {"c:\\work\\.\\a\\..\\b\\", "C:\\WORK\\B"},
      {"c:/work/sub", "C:\\WORK\\SUB"},
      // Components that exist come back under the names a listing shows for them.
      {"\\downloads\\a.zip", "D:\\DOWNLO~1\\A.ZIP"},
      {"\\Downloads\\*.*", "D:\\DOWNLO~1\\*.*"},
      {"Q:\\", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(dos.FullPath(c.path), c.full) << c.path;
}

TEST_F(HostDosTest, HostPathsAreSeenUnderTheDeepestRootAndTheShortNames) {
  HostDos dos({{'D', root_}, {'E', root_ + "/sub"}}, root_);
  struct Case {
    std::string hostPath;
    const char* dosPath;  // "" when no host drive holds it
  } cases[] = {
      {root_, "D:\\"},
      {root_ + "/Downloads/a.zip", "D:\\DOWNLO~1\\A.ZIP"},
      {root_ + "/CMakeLists.txt", "D:\\CMAKEL~1.TXT"},
      {root_ + "/link", "D:\\LINK"},
      {root_ + "/sub/inner.txt", "E:\\INNER.TXT"},
      {root_ + "/cmakelists.txt", ""},  // host names are matched exactly
      {"/", "C:\\"},
  };
  for (const Case& c : cases) {
    std::string dosPath;
    // The return value must be true exactly when a DOS path is expected; what the output string
    // holds after a failure is not checked.
    EXPECT_EQ(dos.DosPathOfHost(c.hostPath, dosPath), *c.dosPath != 0) << c.hostPath;
    if (*c.dosPath) {
      EXPECT_EQ(dosPath, c.dosPath) << c.hostPath;
    }
  }
  // Here C: is given and covers only "sub", so it no longer reaches the whole host and readme.txt
  // beside "sub" lies on no drive.
  HostDos elsewhere({{'C', root_ + "/sub"}}, root_);
  std::string dosPath;
  EXPECT_FALSE(elsewhere.DosPathOfHost(root_ + "/readme.txt", dosPath));
}

// A short name handed out by DosPathOfHost must go on meaning the same host entry. Each file holds
// the letter that ends its long name, so the byte read tells which one was opened.
TEST_F(HostDosTest, AHostPathNamesWhatItWasSeenAs) {
  fs::create_directories(root_ + "/arc/longdirname_m");
  Write("arc/longdirname_m/m.txt", "m");
  Write("arc/longarchive_m.zip", "m");
  HostDos dos = MakeDos();
  std::string dirPath, filePath;
  ASSERT_TRUE(dos.DosPathOfHost(root_ + "/arc/longdirname_m", dirPath));
  ASSERT_TRUE(dos.DosPathOfHost(root_ + "/arc/longarchive_m.zip", filePath));
  EXPECT_EQ(dirPath, "D:\\ARC\\LONGDI~1");
  EXPECT_EQ(filePath, "D:\\ARC\\LONGAR~1.ZIP");
  // Made after the paths were given: a new reading of ARC would give them the same names.
  fs::create_directories(root_ + "/arc/longdirname_a");
  // "_a" sorts before "_m", so numbering the directory afresh would give ~1 to the new entries.
  // Reading 'm' below shows that the first numbering was kept.
  Write("arc/longdirname_a/a.txt", "a");
  Write("arc/longarchive_a.zip", "a");
  std::unique_ptr<File> file = dos.Open(filePath);
  char c = 0;
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->ReadAt(0, &c, 1), 1);
  EXPECT_EQ(c, 'm');
  std::vector<std::string> names;
  for (const FindRecord& r : FindAll(dos, dirPath + "\\*.TXT", 0x37)) names.push_back(r.name);
  EXPECT_EQ(names, std::vector<std::string>{"M.TXT"});
}

TEST_F(HostDosTest, TypedHostNamesFindTheirShortNames) {
  // Both names become README.TXT in upper case, so each gets a numbered alias, in byte order: 'R'
  // is 0x52 and 'r' is 0x72, which gives Readme.TXT ~1 and readme.txt ~2. README.txt matches
  // neither exactly and so finds ~1.
  Write("Readme.TXT", "other case");
  // The bytes C3 A9 are é in UTF-8. The short name holds the single byte 0x90 instead, which is É
  // in DOS code page 437.
  Write("caf\xC3\xA9.txt", "accented");
  HostDos dos = MakeDos();
  struct Case {
    const char* dir;
    const char* typed;
    const char* shortName;
  } cases[] = {
      {"D:\\", "CMakeLists.txt", "CMAKEL~1.TXT"},
      {"D:\\", "cmakelists.TXT", "CMAKEL~1.TXT"},
      // Two names that differ only in case: the exact one, else the first in byte order.
      {"D:\\", "readme.txt", "README~2.TXT"},
      {"D:\\", "Readme.TXT", "README~1.TXT"},
      {"D:\\", "README.txt", "README~1.TXT"},
      // An 8.3 name comes first, in any case; é is folded as DOS folds it.
      {"D:\\", "ro.TXT", "RO.TXT"},
      {"D:\\", "CAF\xC3\xA9.TXT", "CAF\x90.TXT"},
      {"D:\\", "Downloads", "DOWNLO~1"},
      {"", "inner.txt", "INNER.TXT"},
      {"D:\\", "nothing.txt", ""},
      {"D:\\NOSUCH\\", "CMakeLists.txt", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(dos.ShortNameOf(c.dir, c.typed), c.shortName) << c.typed;
}

TEST_F(HostDosTest, FreeSpaceOfTheDiskThatHoldsADirectory) {
  struct statvfs shm;
  if (statvfs("/dev/shm", &shm) != 0) GTEST_SKIP() << "no /dev/shm";
  HostDos dos({{'C', "/"}}, "/");
  DiskSpace joined, drive;
  ASSERT_TRUE(dos.FreeSpaceOf("C:\\DEV\\SHM\\", joined));
  ASSERT_TRUE(dos.FreeSpace('C', drive));
  // Only totals are compared, since free space can change between the two calls. The block count
  // is widened before it is multiplied, so the product cannot overflow a 32-bit type.
  EXPECT_EQ(joined.totalBytes, static_cast<uint64_t>(shm.f_blocks) * shm.f_frsize);
  // A directory that is not there falls back to its drive.
  DiskSpace missing;
  ASSERT_TRUE(dos.FreeSpaceOf("C:\\NO\\SUCH\\", missing));
  EXPECT_EQ(missing.totalBytes, drive.totalBytes);
}

// The order is that of the host names, not of the short names shown: '.' comes before capitals and
// capitals before small letters. So Downloads precedes dangling, although DANGLING would sort
// before DOWNLO~1. A drive's root has no dot entries.
TEST_F(HostDosTest, ListsTheRootInHostByteOrder) {
  HostDos dos = MakeDos();
  std::vector<FindRecord> all = FindAll(dos, "D:\\*.*", 0x37);
  EXPECT_EQ(Names(all),
            (std::vector<std::string>{"HIDDEN~1", "CMAKEL~1.TXT", "DOWNLO~1", "DANGLING", "LINK",
                                      "PIPE.ZIP", "README.TXT", "RO.TXT", "SUB"}));
  // Stops the test on a wrong count, because the loop below uses the same index in `expected`,
  // which has nine rows.
  ASSERT_EQ(all.size(), 9u);
  // DOS stores seconds in steps of two; the even 8 survives packing unchanged.
  const uint32_t time = PackDosFields(2021, 3, 4, 5, 6, 8);
  // File sizes are the lengths of the texts written in SetUp, such as 5 for "cmake". Directories,
  // the FIFO and the dangling link show 0. The leading dot of .hidden becomes the hidden
  // attribute, and the FIFO has no attribute at all.
  struct Expect {
    uint8_t attr;
    int64_t size;
  } expected[] = {
      {kAttrArchive | kAttrHidden, 1},
      {kAttrArchive, 5},
      {kAttrDirectory, 0},
      {kAttrArchive, 0},
      {kAttrDirectory, 0},
      {0, 0},
      {kAttrArchive, 5},
      {kAttrArchive | kAttrReadOnly, 2},
      {kAttrDirectory, 0},
  };
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].attr, expected[i].attr) << all[i].name;
    EXPECT_EQ(all[i].size, expected[i].size) << all[i].name;
    // LINK's time is left unchecked because SetUp does not fix the time of the link itself.
    if (all[i].name != "LINK") {
      EXPECT_EQ(all[i].time, time) << all[i].name;
    }
  }
}

TEST_F(HostDosTest, RecordsCarryTheHostNamesOnlyWhileLongNamesAreKept) {
  HostDos dos = MakeDos();
  // Captures `dos` by reference and searches anew on each call, so the second call shows that the
  // setting also applies to a directory already listed. The dot entries never get a long name.
  auto longNames = [&dos] {
    std::vector<std::string> names;
    for (const FindRecord& r : FindAll(dos, "D:\\SUB\\*.*", 0x37)) names.push_back(r.longName);
    return names;
  };
  EXPECT_EQ(longNames(), (std::vector<std::string>{"", "", ""}));
  dos.KeepLongNames(true);
  EXPECT_EQ(longNames(), (std::vector<std::string>{"", "", "inner.txt"}));
  std::vector<FindRecord> root = FindAll(dos, "D:\\C*.*", 0x37);
  ASSERT_EQ(root.size(), 1u);
  EXPECT_EQ(root[0].longName, "CMakeLists.txt");
  std::string host;
  ASSERT_TRUE(dos.HostPath("D:\\SUB\\", host));
  // HostPath gives a path with links resolved and without the final separator. The expected path
  // goes through canonical because the temporary directory may itself be reached through a link.
  EXPECT_EQ(host, fs::canonical(root_).string() + "/sub");
}

TEST_F(HostDosTest, DotEntriesComeFirstWithTheDirectorysTime) {
  // An hour later than the root, so the test can tell the two apart: both "." and ".." must show
  // 6:06:08, the time of SUB, and not the parent's 5:06:08.
  SetTime("sub", kFixtureTime + 3600);
  HostDos dos = MakeDos();
  std::vector<FindRecord> all = FindAll(dos, "*.*", 0x37);
  ASSERT_EQ(Names(all), (std::vector<std::string>{".", "..", "INNER.TXT"}));
  const uint32_t dirTime = PackDosFields(2021, 3, 4, 6, 6, 8);
  EXPECT_EQ(all[0].attr, kAttrDirectory);
  EXPECT_EQ(all[0].time, dirTime);
  EXPECT_EQ(all[1].attr, kAttrDirectory);
  EXPECT_EQ(all[1].time, dirTime);
  EXPECT_EQ(all[2].size, 5);
}

TEST_F(HostDosTest, ADirectoryEnteredFromItsListedParentHasTheTimeTheParentSaw) {
  HostDos dos = MakeDos();
  // This listing has to come before the change below, since it is what records 5:06:08 for
  // Downloads. Without it the dot entries would show the directory's own time, as in the test
  // above.
  std::vector<FindRecord> above = FindAll(dos, "D:\\*.*", 0x37);
  ASSERT_FALSE(above.empty());
  const uint32_t seen = PackDosFields(2021, 3, 4, 5, 6, 8);
  // Changed after the parent's entries were read: inside, it shows the time its line in the
  // parent showed, as though it had changed a moment after the listing.
  SetTime("Downloads", kFixtureTime + 3600);
  ASSERT_TRUE(dos.ChangeDirectory("D:\\DOWNLOADS"));
  std::vector<FindRecord> inside = FindAll(dos, "*.*", 0x37);
  ASSERT_EQ(Names(inside), (std::vector<std::string>{".", "..", "A.ZIP"}));
  EXPECT_EQ(inside[0].time, seen);
  EXPECT_EQ(inside[1].time, seen);
}

TEST_F(HostDosTest, MaskRules) {
  HostDos dos = MakeDos();
  // Without the hidden and directory bits only plain entries come.
  EXPECT_EQ(
      Names(FindAll(dos, "D:\\*.*", kAttrArchive | kAttrReadOnly)),
      (std::vector<std::string>{"CMAKEL~1.TXT", "DANGLING", "PIPE.ZIP", "README.TXT", "RO.TXT"}));
  // Even a mask of zero finds INNER.TXT, an archive file: the archive bit is not needed to see
  // one. The dot entries are directories and stay out.
  EXPECT_EQ(Names(FindAll(dos, "*.*", 0)), (std::vector<std::string>{"INNER.TXT"}));
  // A search for the volume label alone finds nothing on a host drive.
  int error = kErrNone;
  EXPECT_TRUE(FindAll(dos, "D:\\*.*", kAttrVolume, &error).empty());
  EXPECT_NE(error, kErrNone);
  // The volume bit together with the others does no harm: the same nine entries come back.
  EXPECT_EQ(FindAll(dos, "D:\\*.*", 0x3F).size(), 9u);
}

// A lone * matches only names without an extension, so HIDDEN~1 comes and RO.TXT does not. In r?.*
// the base may have two letters at most, which shuts out README. SUB is found by name only while
// the mask admits directories, and a lone dot finds nothing in a root.
TEST_F(HostDosTest, PatternsMatchTheWayDosDoes) {
  HostDos dos = MakeDos();
  struct Case {
    const char* pattern;
    uint8_t mask;
    std::vector<std::string> names;
  } cases[] = {
      {"D:\\*", 0x37, {"HIDDEN~1", "DOWNLO~1", "DANGLING", "LINK", "SUB"}},
      {"D:\\*.TXT", 0x37, {"CMAKEL~1.TXT", "README.TXT", "RO.TXT"}},
      {"d:\\r?.*", 0x37, {"RO.TXT"}},
      {"D:\\readme.txt", 0x37, {"README.TXT"}},
      {"D:\\SUB", 0x37, {"SUB"}},
      {"D:\\SUB", 0x21, {}},
      {"D:\\downloads", 0x37, {"DOWNLO~1"}},
      {"D:\\README", 0x37, {}},
      {"D:\\*.XYZ", 0x37, {}},
      {"..", 0x37, {".."}},
      {"D:\\.", 0x37, {}},
  };
  for (const Case& c : cases) {
    int error = kErrNone;
    std::vector<FindRecord> found = FindAll(dos, c.pattern, c.mask, &error);
    EXPECT_EQ(Names(found), c.names) << c.pattern;
    // A search in a good directory that matches nothing reports a missing file; a bad directory
    // reports a missing path, as the next test shows.
    EXPECT_EQ(error, c.names.empty() ? kErrFileNotFound : kErrNone) << c.pattern;
  }
}

TEST_F(HostDosTest, FindErrors) {
  HostDos dos = MakeDos();
  int error = kErrNone;
  FindAll(dos, "D:\\NOPE\\*.*", 0x37, &error);
  EXPECT_EQ(error, kErrPathNotFound);
  // A file used as a directory counts as a missing path, the same as a name that does not exist.
  // Only an unknown drive has its own error.
  FindAll(dos, "D:\\README.TXT\\*.*", 0x37, &error);
  EXPECT_EQ(error, kErrPathNotFound);
  FindAll(dos, "Q:\\*.*", 0x37, &error);
  EXPECT_EQ(error, kErrInvalidDrive);
}

TEST_F(HostDosTest, PathsResolveThroughAliasesAndAnyCase) {
  HostDos dos = MakeDos();
  EXPECT_EQ(Names(FindAll(dos, "D:\\DOWNLO~1\\*.ZIP", 0x37)), (std::vector<std::string>{"A.ZIP"}));
  EXPECT_EQ(Names(FindAll(dos, "..\\downlo~1\\*.*", 0x37)),
            (std::vector<std::string>{".", "..", "A.ZIP"}));
  EXPECT_EQ(Names(FindAll(dos, "D:/Downloads/*.*", 0x37)),
            (std::vector<std::string>{".", "..", "A.ZIP"}));
  std::string host;
  ASSERT_TRUE(dos.HostPath("D:\\CMAKEL~1.TXT", host));
  EXPECT_EQ(host, fs::canonical(root_).string() + "/CMakeLists.txt");
  // The name is looked up in the current directory D:\SUB, and the result has the host's spelling,
  // not the typed one.
  ASSERT_TRUE(dos.HostPath("inner.TXT", host));
  EXPECT_EQ(host, fs::canonical(root_).string() + "/sub/inner.txt");
}

// The steps build on one another: each relative path is resolved against the directory set by the
// last change that succeeded.
TEST_F(HostDosTest, ChangeDirectoryIsPerDrive) {
  HostDos dos = MakeDos();
  std::string dir;
  EXPECT_TRUE(dos.ChangeDirectory("..\\downloads"));
  ASSERT_TRUE(dos.CurrentDirectory('D', dir));
  EXPECT_EQ(dir, "D:\\DOWNLO~1");
  EXPECT_EQ(dos.FullPath("A.ZIP"), "D:\\DOWNLO~1\\A.ZIP");
  EXPECT_TRUE(dos.FileExists("a.zip"));
  EXPECT_TRUE(dos.ChangeDirectory("D:\\"));
  ASSERT_TRUE(dos.CurrentDirectory('D', dir));
  EXPECT_EQ(dir, "D:\\");
  EXPECT_FALSE(dos.ChangeDirectory("D:\\README.TXT"));
  EXPECT_FALSE(dos.ChangeDirectory("D:\\NOPE"));
  EXPECT_FALSE(dos.ChangeDirectory("Q:\\"));
  // Another drive's directory changes without making it current.
  EXPECT_TRUE(dos.ChangeDirectory("C:" + root_));
  EXPECT_EQ(dos.CurrentDrive(), 'D');
  ASSERT_TRUE(dos.CurrentDirectory('C', dir));
  // The short name of the temporary directory depends on what else lies beside it, so the expected
  // path is built from the directory just reported.
  EXPECT_EQ(dos.FullPath("C:SUB"), dir + "\\SUB");
  EXPECT_TRUE(dos.ChangeDirectory("D:\\LINK"));
  EXPECT_TRUE(dos.FileExists("INNER.TXT"));
}

TEST_F(HostDosTest, OpensOnlyRegularFiles) {
  HostDos dos = MakeDos();
  std::unique_ptr<File> file = dos.Open("D:\\CMAKEL~1.TXT");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Size(), 5);
  char buffer[16] = {};
  // Asks for 16 bytes from offset 1 of the five-byte "cmake" and gets the 4 that remain. The zeros
  // the buffer began with end the string for the comparison below.
  EXPECT_EQ(file->ReadAt(1, buffer, sizeof buffer), 4);
  EXPECT_EQ(std::string(buffer), "make");
  // A read at the end of the file, or at a negative offset, gives 0 bytes and not an error value.
  EXPECT_EQ(file->ReadAt(5, buffer, 1), 0);
  EXPECT_EQ(file->ReadAt(-1, buffer, 1), 0);
  // descript.ion does not exist: the ".." removes it from the path before anything is looked up on
  // the host.
  ASSERT_NE(dos.Open("D:\\descript.ion\\..\\readme.txt"), nullptr);

  // The FIFO is listed, reported as existing, and never opened (an open would block).
  EXPECT_EQ(dos.Open("D:\\PIPE.ZIP"), nullptr);
  EXPECT_TRUE(dos.FileExists("D:\\PIPE.ZIP"));

  EXPECT_EQ(dos.Open("D:\\SUB"), nullptr);
  EXPECT_EQ(dos.Open("D:\\"), nullptr);
  EXPECT_EQ(dos.Open("D:\\DANGLING"), nullptr);
  EXPECT_EQ(dos.Open("D:\\NOPE.TXT"), nullptr);
  EXPECT_FALSE(dos.FileExists("D:\\SUB"));
  EXPECT_FALSE(dos.FileExists("D:\\NOPE.TXT"));
  // Existing and opening are separate questions: the dangling link is listed and so exists, though
  // Open above returns null for it.
  EXPECT_TRUE(dos.FileExists("D:\\DANGLING"));
  EXPECT_TRUE(dos.FileExists("d:\\readme.txt"));
}

TEST_F(HostDosTest, OpensWhatTheSearchShowedWhileItIsUnderWay) {
  fs::create_directory(root_ + "/arc");
  std::ofstream(root_ + "/arc/longarchive_m.zip") << "m";
  std::ofstream(root_ + "/arc/longarchive_z.zip") << "z";
  HostDos dos = MakeDos();
  FindState state;
  FindRecord record;
  // `state` is kept and the search left unfinished until the end of the test; the names it showed
  // must hold all that time.
  ASSERT_EQ(dos.FindFirst("D:\\ARC\\*.ZIP", 0x37, state, record), kErrNone);
  EXPECT_EQ(record.name, "LONGAR~1.ZIP");
  // A new reading of the directory would give LONGAR~1.ZIP to this one, and move the others.
  std::ofstream(root_ + "/arc/longarchive_a.zip") << "a";
  // Gives the first byte of the file, which tells the archives apart, or "(none)" when it cannot
  // be opened or read.
  auto contents = [&](const std::string& path) {
    std::unique_ptr<File> file = dos.Open(path);
    char c = 0;
    return file && file->ReadAt(0, &c, 1) == 1 ? std::string(1, c) : std::string("(none)");
  };
  EXPECT_EQ(contents("D:\\ARC\\LONGAR~1.ZIP"), "m");
  EXPECT_EQ(contents("D:\\ARC\\LONGAR~2.ZIP"), "z");
  EXPECT_FALSE(dos.FileExists("D:\\ARC\\LONGAR~3.ZIP"));
  // An entry gone since the search cannot be opened, and nothing else is opened for it.
  fs::remove(root_ + "/arc/longarchive_m.zip");
  EXPECT_EQ(contents("D:\\ARC\\LONGAR~1.ZIP"), "(none)");
  // The search goes on over the entries it began with: neither the added file nor the removed one
  // shifts the next name.
  ASSERT_EQ(dos.FindNext(state, record), kErrNone);
  EXPECT_EQ(record.name, "LONGAR~2.ZIP");
}

TEST_F(HostDosTest, LinkedDirectories) {
  HostDos dos = MakeDos();
  EXPECT_TRUE(dos.IsLinkedDirectory("D:\\LINK"));
  EXPECT_FALSE(dos.IsLinkedDirectory("D:\\SUB"));
  EXPECT_FALSE(dos.IsLinkedDirectory("D:\\NOPE"));
}

// Packed DOS dates run from 1980 to 2107 in steps of two seconds. The host's 1970 becomes the
// first moment of that range, and 2108 the last, which ends at 58 seconds.
TEST_F(HostDosTest, OldAndFarFutureTimesAreClamped) {
  SetTime("readme.txt", 0);
  SetTime("ro.txt", 4354819200);  // 2108-01-01
  HostDos dos = MakeDos();
  std::vector<FindRecord> found = FindAll(dos, "D:\\R*.TXT", 0x37);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].time, PackDosFields(1980, 1, 1, 0, 0, 0));
  EXPECT_EQ(found[1].time, PackDosFields(2107, 12, 31, 23, 58, 0));
}

TEST_F(HostDosTest, DrivesThatCannotBeRead) {
  // E: is rooted at a regular file and F: at a path that does not exist, so neither can be listed.
  HostDos dos({{'D', root_}, {'E', root_ + "/readme.txt"}, {'F', root_ + "/nowhere"}}, root_);
  DiskSpace space;
  EXPECT_TRUE(dos.FreeSpace('D', space));
  EXPECT_GT(space.totalBytes, 0u);
  EXPECT_GT(space.clusterSize, 0u);
  EXPECT_FALSE(dos.FreeSpace('E', space));
  EXPECT_FALSE(dos.FreeSpace('F', space));
  EXPECT_FALSE(dos.FreeSpace('Q', space));
  int error = kErrNone;
  FindAll(dos, "E:\\*.*", 0x37, &error);
  EXPECT_EQ(error, kErrPathNotFound);
  FindAll(dos, "F:\\*.*", 0x37, &error);
  EXPECT_EQ(error, kErrPathNotFound);
  std::string dir;
  // The two bad drives differ here: E:, whose root exists as a file, still reports a current
  // directory, while F: is refused like the unknown Q:.
  EXPECT_TRUE(dos.CurrentDirectory('E', dir));
  EXPECT_EQ(dir, "E:\\");
  EXPECT_FALSE(dos.CurrentDirectory('F', dir));
  EXPECT_FALSE(dos.CurrentDirectory('Q', dir));
  EXPECT_EQ(dos.Open("E:\\X"), nullptr);
  uint32_t serial = 0;
  EXPECT_FALSE(dos.VolumeSerial('E', serial));
}

TEST_F(HostDosTest, LargeDirectoryGetsUniqueShortNames) {
  fs::create_directory(root_ + "/big");
  for (int i = 0; i < 20000; ++i) {
    // The names share their beginning and differ only in the number near the end, which a plain
    // cut to eight characters would lose. All 20000 thus compete for similar short names.
    std::string name = root_ + "/big/long file name " + std::to_string(i) + ".text";
    // Each file is created empty and closed at once, so the loop does not use up descriptors.
    close(open(name.c_str(), O_CREAT | O_WRONLY, 0644));
  }
  HostDos dos({{'D', root_}}, root_ + "/big");
  std::vector<FindRecord> found = FindAll(dos, "*.*", 0x37);
  // The 20000 files and the two dot entries.
  EXPECT_EQ(found.size(), 20002u);
  std::set<std::string> names;
  for (const auto& f : found) names.insert(f.name);
  EXPECT_EQ(names.size(), found.size());
  std::string host;
  // The last alias must lead back to a host file that exists, so the short names are usable as
  // well as distinct.
  ASSERT_TRUE(dos.HostPath(found.back().name, host));
  EXPECT_TRUE(fs::exists(host));
}

}  // namespace
}  // namespace vls::platform
