/*
 * Runs the directory walk over real temporary directories, first through a small DOS double whose
 * attributes, refusals and current directories a test sets directly, then through the host drive
 * implementation. A test builds a tree, calls Start once and Next until it gives false, and
 * compares the paths listed on the way. Many tests also read the current directories afterwards,
 * because the walk moves them and has to put them back. Both fixtures create their tree under /tmp
 * in SetUp and delete it in TearDown.
 */
#include "driver/walk.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "platform/dos_path.h"
#include "platform/host/host_dos.h"

namespace vls {
namespace {

namespace fs = std::filesystem;
using platform::FindRecord;
using platform::FindState;

// DOS services over host directories, kept small: names are taken as they are (the tests use
// upper-case 8.3 names), hidden and system attributes come from name sets, and only "*.*"
// searches are served. Each drive letter is a temporary host directory.
class TreeDos : public platform::Dos {
 public:
  std::map<char, std::string> roots;             // drive letter -> host directory
  // No parts means the root, so a drive that no test has placed starts there.
  std::map<char, std::vector<std::string>> cwd;  // drive letter -> current directory parts
  char drive = 'C';
  // Bare names, matched wherever they occur in the tree, not paths.
  std::set<std::string> hidden, system, unenterable;
  int changes = 0;

  char CurrentDrive() const override { return drive; }
  bool CurrentDirectory(char d, std::string& out) override {
    if (!roots.count(d)) return false;
    out = platform::DosPathText(d, cwd[d]);
    return true;
  }
  // A path without a drive takes the current drive, and a relative one starts at that drive's own
  // current directory: with C: in WORK, "EMPTY" becomes C with the parts WORK and EMPTY. Only the
  // drive is checked here; the directory need not exist.
  bool Resolve(const std::string& path, char& d, std::vector<std::string>& parts) {
    platform::DosPath p = platform::ParseDosPath(path);
    d = p.drive ? p.drive : drive;
    if (!roots.count(d)) return false;
    parts = platform::ApplyParts(p.absolute ? std::vector<std::string>{} : cwd[d], p.parts);
    return true;
  }
  std::string Host(char d, const std::vector<std::string>& parts) {
    std::string host = roots[d];
    for (const std::string& part : parts) host += "/" + part;
    return host;
  }
  // Moves the named drive only and leaves `drive` as it is, as DOS does. The new parts are stored
  // after every check has passed, so a refused change keeps the old directory.
  bool ChangeDirectory(const std::string& path) override {
    char d = 0;
    std::vector<std::string> parts;
    if (!Resolve(path, d, parts)) return false;
    if (!parts.empty() && unenterable.count(parts.back())) return false;
    struct stat st {};
    // stat follows links, so a linked directory could be entered here; keeping out of it is up to
    // the walk.
    if (stat(Host(d, parts).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    cwd[d] = parts;
    ++changes;
    return true;
  }
  std::string FullPath(const std::string& path) override {
    char d = 0;
    std::vector<std::string> parts;
    return Resolve(path, d, parts) ? platform::DosPathText(d, parts) : std::string();
  }
  // Reads the whole directory into `state` and hands out the first match through FindNext, so
  // later changes on the host do not alter a search already begun.
  int FindFirst(const std::string& pattern, uint8_t mask, FindState& state,
                FindRecord& out) override {
    std::string dir, last;
    platform::SplitLastPart(pattern, dir, last);
    char d = 0;
    std::vector<std::string> parts;
    if (last != "*.*" || !Resolve(dir, d, parts)) return platform::kErrPathNotFound;
    DIR* handle = opendir(Host(d, parts).c_str());
    if (!handle) return platform::kErrPathNotFound;
    state = {};
    while (dirent* e = readdir(handle)) {
      FindRecord r;
      r.name = e->d_name;
      // A DOS root has no "." and ".." entries, but the host directory standing in for it does.
      if (parts.empty() && (r.name == "." || r.name == "..")) continue;
      struct stat st {};
      // Following the link gives a linked directory the directory attribute, so it reaches the
      // walk's own link check; a dangling link fails here and is left out.
      if (stat((Host(d, parts) + "/" + r.name).c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) r.attr |= platform::kAttrDirectory;
      if (hidden.count(r.name)) r.attr |= platform::kAttrHidden;
      if (system.count(r.name)) r.attr |= platform::kAttrSystem;
      uint8_t special =
          r.attr & (platform::kAttrDirectory | platform::kAttrHidden | platform::kAttrSystem);
      // An entry is given only when the mask has each of its special bits. With directory and
      // hidden in the mask, a system directory is dropped, while a plain file has no special bits,
      // always passes, and is left for the walk to skip.
      if ((special & mask) != special) continue;
      state.matches.push_back(r);
    }
    closedir(handle);
    // readdir gives no fixed order; sorting lets the tests compare whole lists.
    std::sort(state.matches.begin(), state.matches.end(),
              [](const FindRecord& a, const FindRecord& b) { return a.name < b.name; });
    return FindNext(state, out) == platform::kErrNone ? platform::kErrNone
                                                      : platform::kErrFileNotFound;
  }
  // The walk calls none of these four services, so fixed answers are enough.
  bool FreeSpace(char, platform::DiskSpace&) override { return false; }
  bool VolumeSerial(char, uint32_t&) override { return false; }
  std::unique_ptr<platform::File> Open(const std::string&) override { return nullptr; }
  bool FileExists(const std::string&) override { return false; }
  bool IsLinkedDirectory(const std::string& path) override {
    char d = 0;
    std::vector<std::string> parts;
    if (!Resolve(path, d, parts)) return false;
    struct stat st {};
    // lstat looks at the link itself, where stat would report the directory behind it.
    return lstat(Host(d, parts).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }
};

// Gives each test empty drives C: and D: with C: current; a test sets `cwd` directly to place the
// user somewhere before the walk.
class WalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vls-walk-XXXXXX";
    // mkdtemp writes the chosen name into the array, which therefore has to be writable.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    fs::create_directories(base_ + "/c");
    fs::create_directories(base_ + "/d");
    dos_.roots['C'] = base_ + "/c";
    dos_.roots['D'] = base_ + "/d";
  }
  void TearDown() override { fs::remove_all(base_); }

  // Makes missing parents too, on drive C: only.
  void Make(const std::string& relative) { fs::create_directories(base_ + "/c/" + relative); }

  // Every directory the walk lists, from `start` to its end.
  std::vector<std::string> WalkAll(const std::string& start) {
    Walk walk(dos_);
    std::vector<std::string> listed;
    std::string path;
    if (!walk.Start(start, path)) return listed;
    // Start has already given the first directory, so it is listed before Next is asked.
    do listed.push_back(path);
    while (walk.Next(path));
    EXPECT_FALSE(walk.Active());
    return listed;
  }

  std::string Cwd(char d) {
    std::string out;
    dos_.CurrentDirectory(d, out);
    return out;
  }

  std::string base_;
  TreeDos dos_;
};

// The search also returns FILE.TXT, which has no special attribute, so this covers the walk's own
// filter for files.
TEST_F(WalkTest, PreOrderDepthFirst) {
  Make("A/B/D");
  Make("A/C");
  fs::path file = base_ + "/c/A/FILE.TXT";
  FILE* f = fopen(file.c_str(), "w");
  fclose(f);
  dos_.cwd['C'] = {"A"};
  EXPECT_EQ(WalkAll("C:\\A"),
            (std::vector<std::string>{"C:\\A", "C:\\A\\B", "C:\\A\\B\\D", "C:\\A\\C"}));
  EXPECT_EQ(Cwd('C'), "C:\\A");
}

// A relative start is listed by its absolute path.
TEST_F(WalkTest, StartWithoutSubdirectoriesAndRelativeStart) {
  Make("WORK/EMPTY");
  dos_.cwd['C'] = {"WORK"};
  EXPECT_EQ(WalkAll("EMPTY"), std::vector<std::string>{"C:\\WORK\\EMPTY"});
  EXPECT_EQ(Cwd('C'), "C:\\WORK");
}

// The root path already ends in a backslash, so joining a name to it must not add a second one.
TEST_F(WalkTest, RootWalksTheWholeDrive) {
  Make("X/Y");
  Make("Z");
  EXPECT_EQ(WalkAll("C:\\"), (std::vector<std::string>{"C:\\", "C:\\X", "C:\\X\\Y", "C:\\Z"}));
}

// The walk's search mask has the hidden bit but not the system bit, so SYS is never found and IN
// below it is not reached either.
TEST_F(WalkTest, HiddenDirectoriesAreWalkedSystemOnesNot) {
  Make("T/HID/IN");
  Make("T/SYS/IN");
  dos_.hidden.insert("HID");
  dos_.system.insert("SYS");
  EXPECT_EQ(WalkAll("C:\\T"), (std::vector<std::string>{"C:\\T", "C:\\T\\HID", "C:\\T\\HID\\IN"}));
}

// UP and LOOP both lead back to T; following either would list the same directories again until
// the level limit.
TEST_F(WalkTest, LinkedDirectoriesAreNeverEntered) {
  Make("T/A");
  fs::create_directory_symlink("..", base_ + "/c/T/A/UP");
  fs::create_directory_symlink(base_ + "/c/T", base_ + "/c/T/LOOP");
  EXPECT_EQ(WalkAll("C:\\T"), (std::vector<std::string>{"C:\\T", "C:\\T\\A"}));
}

// T is level 1 and Lk is level k + 1, so L32 sits on level 33, the last one allowed. That makes 1
// + 32 directories, and M, which sorts after L1, is the 34th.
TEST_F(WalkTest, NothingDeeperThanThirtyTwoLevelsBelowTheStart) {
  std::string chain = "T";
  for (int k = 1; k <= 40; ++k) chain += "/L" + std::to_string(k);
  Make(chain);
  Make("T/M");
  std::vector<std::string> listed = WalkAll("C:\\T");
  ASSERT_EQ(listed.size(), 34u);
  EXPECT_EQ(listed[32].substr(listed[32].size() - 4), "\\L32");
  EXPECT_EQ(listed[33], "C:\\T\\M") << "the walk goes on past the cut";
}

// The user's directory on D: is off the walked path, so finding it again shows that it was saved
// and not just left alone.
TEST_F(WalkTest, AnotherDriveGetsBothCurrentDirectoriesBack) {
  Make("WORK");
  fs::create_directories(base_ + "/d/TOOLS");
  fs::create_directories(base_ + "/d/SRC/LIB");
  dos_.cwd['C'] = {"WORK"};
  dos_.cwd['D'] = {"TOOLS"};
  EXPECT_EQ(WalkAll("D:\\SRC"), (std::vector<std::string>{"D:\\SRC", "D:\\SRC\\LIB"}));
  EXPECT_EQ(dos_.CurrentDrive(), 'C');
  EXPECT_EQ(Cwd('C'), "C:\\WORK");
  EXPECT_EQ(Cwd('D'), "D:\\TOOLS");
}

// The inner block ends with the walk still active, so only the destructor can restore here.
TEST_F(WalkTest, AbandonedWalkIsRestored) {
  Make("WORK");
  fs::create_directories(base_ + "/d/TOOLS");
  fs::create_directories(base_ + "/d/SRC/LIB/DEEP");
  dos_.cwd['C'] = {"WORK"};
  dos_.cwd['D'] = {"TOOLS"};
  {
    Walk walk(dos_);
    std::string path;
    ASSERT_TRUE(walk.Start("D:\\SRC", path));
    ASSERT_TRUE(walk.Next(path));
    EXPECT_EQ(Cwd('D'), "D:\\SRC\\LIB");
    // The stop key ends the run here; leaving the walk behind must restore.
  }
  EXPECT_EQ(Cwd('C'), "C:\\WORK");
  EXPECT_EQ(Cwd('D'), "D:\\TOOLS");
}

// BAD is listed without its IN, because a directory that was not entered is not searched; C comes
// from the search of T, which simply goes on.
TEST_F(WalkTest, ADirectoryThatCannotBeEnteredIsGivenAndTheWalkGoesOn) {
  Make("T/A");
  Make("T/BAD/IN");
  Make("T/C/D");
  dos_.unenterable.insert("BAD");
  dos_.cwd['C'] = {"T"};
  EXPECT_EQ(WalkAll("C:\\T"), (std::vector<std::string>{"C:\\T", "C:\\T\\A", "C:\\T\\BAD",
                                                        "C:\\T\\C", "C:\\T\\C\\D"}));
  EXPECT_EQ(Cwd('C'), "C:\\T");
}

// The two starts fail at different points: NOSUCH after the directories were saved, Q: while they
// are being saved. Both have to undo what was done, and `path` is written only on success.
TEST_F(WalkTest, MissingStartDirectoryListsNothing) {
  Make("WORK");
  dos_.cwd['C'] = {"WORK"};
  Walk walk(dos_);
  std::string path = "unchanged";
  EXPECT_FALSE(walk.Start("C:\\NOSUCH", path));
  EXPECT_EQ(walk.Status(), platform::kErrPathNotFound);
  EXPECT_EQ(path, "unchanged");
  EXPECT_FALSE(walk.Active());
  EXPECT_EQ(Cwd('C'), "C:\\WORK");
  EXPECT_FALSE(walk.Start("Q:\\", path)) << "a drive that does not exist";
  EXPECT_EQ(Cwd('C'), "C:\\WORK");
}

TEST_F(WalkTest, EndOfWalkReportsNoMoreDirectories) {
  Make("T");
  Walk walk(dos_);
  std::string path;
  ASSERT_TRUE(walk.Start("C:\\T", path));
  EXPECT_FALSE(walk.Next(path));
  EXPECT_NE(walk.Status(), platform::kErrNone);
  // The first end cleared the saved directories, so the walk is no longer active and Next returns
  // at once.
  EXPECT_FALSE(walk.Next(path)) << "asking again after the end stays at the end";
}

// The same walk over the real host drive: short names, hidden dot-directories, symbolic links.
class WalkOnHostDriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vls-hostwalk-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  std::vector<std::string> WalkAll(const std::string& start) {
    platform::HostDos dos({{'C', root_}}, root_);
    // Declared after `dos`, since the walk keeps a reference to it and its destructor may still
    // change directories through it.
    Walk walk(dos);
    std::vector<std::string> listed;
    std::string path;
    if (!walk.Start(start, path)) return listed;
    do listed.push_back(path);
    while (walk.Next(path));
    // Read while `walk` still exists, so the restore seen here is the one Next made at the end,
    // not the destructor's.
    std::string cwd;
    dos.CurrentDirectory('C', cwd);
    EXPECT_EQ(cwd, "C:\\");
    return listed;
  }

  std::string root_;
};

// The four are TOP, .config, its inner directory and the long-named one. The walk skips names that
// begin with a dot, so .config must arrive under a short name without one.
TEST_F(WalkOnHostDriveTest, HiddenAndLongNamesAreWalkedLinksAreNot) {
  fs::create_directories(root_ + "/top/.config/inner");
  fs::create_directories(root_ + "/top/Long Directory Name");
  fs::create_directory_symlink("..", root_ + "/top/up");
  fs::create_directory_symlink(root_ + "/top", root_ + "/top/.config/back");
  std::vector<std::string> listed = WalkAll("C:\\TOP");
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed[0], "C:\\TOP");
  EXPECT_EQ(listed[2].substr(0, listed[1].size()), listed[1]) << "pre-order";
  for (const std::string& path : listed) {
    EXPECT_EQ(path.find("\\UP"), std::string::npos) << path;
    EXPECT_EQ(path.find("BACK"), std::string::npos) << path;
  }
}

// B is still listed because the search of T had found it before it was removed; it cannot be
// entered, so B1 is missing, and C follows as usual.
TEST_F(WalkOnHostDriveTest, DirectoriesRemovedOnTheWayDoNotEndTheWalk) {
  for (const char* dir : {"/t/a/a1", "/t/b/b1", "/t/c/c1"}) fs::create_directories(root_ + dir);
  platform::HostDos dos({{'C', root_}}, root_);
  Walk walk(dos);
  std::vector<std::string> listed;
  std::string path;
  ASSERT_TRUE(walk.Start("C:\\T", path));
  do {
    listed.push_back(path);
    // Inside A1, the parent A and the next sibling B go away.
    if (path == "C:\\T\\A\\A1") {
      // The walk now stands in a directory that is gone. Changing back to A fails as well, but the
      // result is ignored and the search of T continues.
      fs::remove_all(root_ + "/t/a");
      fs::remove_all(root_ + "/t/b");
    }
  } while (walk.Next(path));
  EXPECT_EQ(listed, (std::vector<std::string>{"C:\\T", "C:\\T\\A", "C:\\T\\A\\A1", "C:\\T\\B",
                                              "C:\\T\\C", "C:\\T\\C\\C1"}));
  std::string cwd;
  dos.CurrentDirectory('C', cwd);
  EXPECT_EQ(cwd, "C:\\");
}

TEST_F(WalkOnHostDriveTest, EntersTheDirectoriesItsSearchShowed) {
  // With longdirname_m alone it is LONGDI~1; a longdirname_a made while the walk is inside
  // AAA would take that name in a new reading of T.
  fs::create_directories(root_ + "/t/aaa");
  fs::create_directories(root_ + "/t/longdirname_m/inner_m");
  platform::HostDos dos({{'C', root_}}, root_);
  Walk walk(dos);
  std::vector<std::string> hosts;
  std::string path;
  ASSERT_TRUE(walk.Start("C:\\T", path));
  do {
    // Compared by host directory, because the DOS path could read the same for either long-named
    // directory.
    std::string host;
    ASSERT_TRUE(dos.HostPath(path, host)) << path;
    hosts.push_back(host.substr(root_.size()));
    // Made after the search of T began and before it moves on, the only moment at which a second
    // reading could mix up the names.
    if (path == "C:\\T\\AAA") fs::create_directories(root_ + "/t/longdirname_a/inner_a");
  } while (walk.Next(path));
  EXPECT_EQ(hosts, (std::vector<std::string>{"/t", "/t/aaa", "/t/longdirname_m",
                                             "/t/longdirname_m/inner_m"}));
}

// T and 32 levels below it make 33; d33 to d35 are cut off, and with no sibling left D32 is the
// last one listed.
TEST_F(WalkOnHostDriveTest, ADeepTreeStopsThirtyTwoLevelsDown) {
  std::string chain = root_ + "/t";
  for (int k = 1; k <= 35; ++k) chain += "/d" + std::to_string(k);
  fs::create_directories(chain);
  std::vector<std::string> listed = WalkAll("C:\\T");
  ASSERT_EQ(listed.size(), 33u);
  EXPECT_EQ(listed.back().substr(listed.back().size() - 4), "\\D32");
}

}  // namespace
}  // namespace vls
