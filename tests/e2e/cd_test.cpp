// CD images as drives, as the built program lists them: a shareware disc of archives and
// description files, its raw dumps, the records of every odd kind, other block sizes, discs
// that cannot be read, host paths that run into an image, and a loop device. The listing of
// the disc is checked entry by entry against `isoinfo -l` and `7z l` where they are installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <regex>
#include <set>

#include "e2e/harness.h"
#include "fixtures/images/image_fixture.h"

namespace vls_e2e {
namespace {

// Each TEST_F gets its own CdTest object, so the folder and the set of images written start anew
// with every test. The helpers are public because CompareWithTool, a free function, calls Out
// through a reference.
class CdTest : public ::testing::Test {
 public:
  // The image of the fixture `name`, written into the test's folder.
  std::string Image(const std::string& name, const std::string& file = "") {
    // Without `file` the image is named after its fixture: "cd" gives "cd.img" in the test's
    // folder. The host path test passes "simtel.iso" instead, since there the name itself is typed
    // and listed.
    std::string path = fx.root() + "/" + (file.empty() ? name + ".img" : file);
    // The path is the key, so several runs in one test share one file and the fixture is built
    // once. A failed write is reported once and entered too, so later calls return the path
    // without another try.
    if (!written_.count(path)) {
      EXPECT_TRUE(vls::testing::WriteImageFixture(name, path)) << name;
      written_.insert(path);
    }
    return path;
  }
  // The image becomes drive E: through the environment alone, so the arguments can name "E:" as a
  // user would. The working directory is the folder that holds the image.
  Result Run(const std::string& image, const std::vector<std::string>& args) {
    return RunVls(args, fx.root(), {{"VLS_DRIVE_E", Image(image)}});
  }
  std::string Out(const std::string& image, const std::vector<std::string>& args) {
    return Run(image, args).out;
  }
  Fixture fx;

 private:
  std::set<std::string> written_;
};

// All that follows the title line, which callers put in front with TitleLine(). The file image and
// the loop device must both give exactly this text. Members of an archive stand below it, joined
// by line glyphs, the last with a corner. They count as files but their bytes do not: GAMES has 16
// files, yet 80 + 140 + 2453 + 2731 = 5,404 bytes. HIDDEN.DAT in UTILS is absent, as /H is not
// given.
const char* const kShareware =
    " Volume in drive E is DOS_SHAREWA\n"
    " Directory of  E:\\*.* \n"
    "\n"
    "DESCRIPT ION        51 05-01-94  10:00a Contains 2 file descriptions\n"
    "EMPTY        <DIR>     06-01-94  12:00p\n"
    "MSDOS        <DIR>     06-01-94  12:00p Programs for DOS\n"
    "README   TXT        29 05-01-94  10:00a Read this first\n"
    "        4 File(s)         80 bytes\n"
    "                           0 bytes free\n"
    "\n"
    " Directory of  E:\\EMPTY\\*.* \n"
    "\n"
    ".            <DIR>     06-01-94  12:00p\n"
    "..           <DIR>     06-01-94  12:00p\n"
    "        2 File(s)          0 bytes\n"
    "                           0 bytes free\n"
    "\n"
    " Directory of  E:\\MSDOS\\*.* \n"
    "\n"
    ".            <DIR>     06-01-94  12:00p\n"
    "..           <DIR>     06-01-94  12:00p\n"
    "GAMES        <DIR>     06-01-94  12:00p\n"
    "PICTURES     <DIR>     06-01-94  12:00p\n"
    "UTILS        <DIR>     06-01-94  12:00p\n"
    "        5 File(s)          0 bytes\n"
    "                           0 bytes free\n"
    "\n"
    " Directory of  E:\\MSDOS\\GAMES\\*.* \n"
    "\n"
    ".            <DIR>     06-01-94  12:00p\n"
    "..           <DIR>     06-01-94  12:00p\n"
    "DESCRIPT ION        80 04-05-94  11:33a Contains 3 file descriptions\n"
    "LEVEL2   LZH\u25c4\u2555     140 04-04-94  10:32a Games in an LZH\n"
    "notes    txt\u2500\u2524    3000 06-07-15   8:09a\n"
    "verylong dat\u2500\u2518       4 01-02-20   3:04a\n"
    "PLAIN    ARJ\u25c4\u2555    2453 04-03-94   9:31a Games in an ARJ\n"
    "readme   txt\u2500\u2524    1350 03-04-21   5:06a\n"
    "a        c  \u2500\u2524       6 12-31-99  11:59p\n"
    "data     bin\u2500\u2518    3000 12-31-99  11:59p\n"
    "PLAIN    ZIP\u25c4\u2555    2731 04-02-94   8:30a Games in a ZIP\n"
    "readme   txt\u2500\u2524    1350 03-04-21   5:06a\n"
    "a        c  \u2500\u2524       6 12-31-99  11:59p\n"
    "data     bin\u2500\u2524    3000 12-31-99  11:59p\n"
    "docs        \u2500\u2524       0 06-15-10  12:00p\n"
    "longfile htm\u2500\u2518    1350 03-04-21   5:06a\n"
    "       16 File(s)      5,404 bytes\n"
    "                           0 bytes free\n"
    "\n"
    " Directory of  E:\\MSDOS\\PICTURES\\*.* \n"
    "\n"
    ".            <DIR>     06-01-94  12:00p\n"
    "..           <DIR>     06-01-94  12:00p\n"
    "PIC      GIF        87 12-24-93   6:00p 37x21 2 colors, GIF v89a\n"
    "        3 File(s)         87 bytes\n"
    "                           0 bytes free\n"
    "\n"
    " Directory of  E:\\MSDOS\\UTILS\\*.* \n"
    "\n"
    ".            <DIR>     06-01-94  12:00p\n"
    "..           <DIR>     06-01-94  12:00p\n"
    "LONGER~1 TXT        21 01-31-95  11:59p\n"
    "NOEXT                6 02-01-95  12:00a\n"
    "TWODOT~1 TXT        13 02-01-95  12:00a\n"
    "        5 File(s)         40 bytes\n"
    "                           0 bytes free\n";

TEST_F(CdTest, ASharewareDiscWithArchivesAndDescriptions) {
  // No serial number line: a CD has none.
  Result r = Run("cd", {"E:", "/S", "/SVS"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, TitleLine() + "\n" + kShareware);
}

TEST_F(CdTest, RawDumpsListAsTheDiscTheyWereMadeFrom) {
  std::string cooked = Out("cd", {"E:", "/S", "/H", "/FA"});
  // Guards the comparisons below: two empty or failed listings would be equal as well, and a
  // listing without the hidden file would not show that /H took effect.
  ASSERT_NE(cooked.find("HIDDEN   DAT"), std::string::npos);
  EXPECT_EQ(Out("cdraw1", {"E:", "/S", "/H", "/FA"}), cooked);
  EXPECT_EQ(Out("cdraw2", {"E:", "/S", "/H", "/FA"}), cooked);
}

// In the first listing the largest file comes first and the columns fill row by row: 2731, 2453,
// 140, 80, then the directories. /NEC leaves out the archive members, so the count falls from 16
// to 6 while the 5,404 bytes stay the same.
TEST_F(CdTest, OptionsAsOnAnyDrive) {
  // Sorted by size, two columns; attributes; erased files are not to be had; a full footer
  // counts the blocks.
  EXPECT_EQ(Out("cd", {"E:\\MSDOS\\GAMES", "/NH", "/O:-S", "/2", "/NEC"}),
            "PLAIN    ZIP     2731 04-02-94   8:30a   PLAIN    ARJ     2453 04-03-94   9:31a\n"
            "LEVEL2   LZH      140 04-04-94  10:32a   DESCRIPT ION       80 04-05-94  11:33a\n"
            ".            <DIR>    06-01-94  12:00p   ..           <DIR>    06-01-94  12:00p\n"
            "        6 File(s)      5,404 bytes\n"
            "                           0 bytes free\n");
  // Every entry of the disc shows R; D is added for directories and H for the hidden file, which
  // is listed only because of /H.
  EXPECT_EQ(Out("cd", {"E:\\MSDOS\\UTILS", "/NH", "/H", "/FA", "/NF"}),
            ".            <DIR>     06-01-94  12:00p [R  D ]\n"
            "..           <DIR>     06-01-94  12:00p [R  D ]\n"
            "HIDDEN   DAT        11 02-01-95  12:00a [RH   ]\n"
            "LONGER~1 TXT        21 01-31-95  11:59p [R    ]\n"
            "NOEXT                6 02-01-95  12:00a [R    ]\n"
            "TWODOT~1 TXT        13 02-01-95  12:00a [R    ]\n");
  // Each file takes whole blocks of 2,048 bytes: 51 and 29 bytes use one block each, hence 4,096,
  // and the directories add nothing. The 86,016 bytes used are 42 such blocks, the size of the
  // image file itself. The request for erased files costs one line between the entries and the
  // footer, and the listing still completes.
  EXPECT_EQ(Out("cd", {"E:", "/E", "/NH", "/FF"}),
            "DESCRIPT ION        51 05-01-94  10:00a Contains 2 file descriptions\n"
            "EMPTY        <DIR>     06-01-94  12:00p\n"
            "MSDOS        <DIR>     06-01-94  12:00p Programs for DOS\n"
            "README   TXT        29 05-01-94  10:00a Read this first\n"
            "Can't find erased files on this type of disk\n"
            "        4 File(s)         80 bytes (4,096 bytes of disk)\n"
            "                           0 bytes free on disk (0.0%)\n"
            "                      86,016 bytes used on disk (100.0%)\n");
  // A name typed as its identifier selects its entry.
  EXPECT_EQ(Out("cd", {"E:\\msdos\\utils\\Longer_File_Name.txt", "/NH", "/NF"}),
            "LONGER~1 TXT        21 01-31-95  11:59p\n");
  // The file lies in MSDOS\UTILS, so it is the walk of /S that finds it from the root. Two dots
  // fit no 8.3 name, which is why the entry appears under an alias.
  EXPECT_EQ(Out("cd", {"/S", "E:\\two.dots.txt", "/NH", "/NF"}),
            "TWODOT~1 TXT        13 02-01-95  12:00a\n");
}

TEST_F(CdTest, RecordsOfEveryOddKind) {
  // With /NH and /NF there are no headings or footers, so a "." line is the only sign that the
  // next directory begins. The summary of PLAIN.ZIP follows from its members: 1350 + 6 + 3000 + 0
  // + 1350 = 5706 bytes, and 2731 / 5706 leaves 52.14% saved. Recording times that make no valid
  // date, as in BADMONTH, show as 01-01-80 12:00a.
  EXPECT_EQ(Out("cdodd", {"E:", "/S", "/H", "/NH", "/NF"}),
            "ODD          <DIR>     03-04-96   8:00a\n"
            "SAME1        <DIR>     03-03-96  12:00p\n"
            "SAME2        <DIR>     03-03-96  12:00p\n"
            "SHORT        <DIR>     03-03-96  12:00p\n"
            "PLAIN    ZIP\u25c4\u2555    2731 02-29-96  12:00p 5 files, 5706 bytes, 52.14% saved\n"
            "readme   txt\u2500\u2524    1350 03-04-21   5:06a\n"
            "a        c  \u2500\u2524       6 12-31-99  11:59p\n"
            "data     bin\u2500\u2524    3000 12-31-99  11:59p\n"
            "docs        \u2500\u2524       0 06-15-10  12:00p\n"
            "longfile htm\u2500\u2518    1350 03-04-21   5:06a\n"
            "ASSOC    TXT        12 03-03-96  12:00p\n"
            "Cannot open file E:\\INTER.ZIP\n"
            "INTER    ZIP\u25c4\u2555    2731 03-03-96  12:00p\n"
            "Cannot open file E:\\INTER.ZIP\n"
            "HIDDEN   TXT         8 03-03-96  12:00p\n"
            "CUT      ZIP\u25c4\u2555    2731 03-03-96  12:00p\n"
            "ziperror !!!\u2500\u2518       0                 \n"
            "README~1 TXT        20 03-03-96  12:00p\n"
            "README~2 TXT        22 03-03-96  12:00p\n"
            // ODD: BACK is the root again and is not walked; GAP.TXT stands behind a record
            // of length 0, PASTEND.TXT runs past the directory's end.
            ".            <DIR>     03-04-96   8:00a\n"
            "..           <DIR>     03-03-96  12:00p\n"
            "BACK         <DIR>     03-03-96  12:00p\n"
            "FILE                 5 03-03-96  12:00p\n"
            "VERSION  TXT         5 03-03-96  12:00p\n"
            "LONG_I~1 TXT         5 03-03-96  12:00p\n"
            "LOWER    TXT         5 03-03-96  12:00p\n"
            "M\u00dcLLER   TXT         5 03-03-96  12:00p\n"
            "BADMONTH TXT         5 01-01-80  12:00a\n"
            "OLD      TXT         5 01-01-80  12:00a\n"
            "FUTURE   TXT         5 12-31-07  11:58p\n"
            "ODDSEC   TXT         5 02-03-01  11:59p\n"
            "HOUR24   TXT         5 01-01-80  12:00a\n"
            "GMT      TXT         5 02-03-01   4:05a\n"
            // SAME1 once (SAME2 is the same directory); a record that runs past its sector
            // and one too short to be a record end their directories.
            ".            <DIR>     03-03-96  12:00p\n"
            "..           <DIR>     03-03-96  12:00p\n"
            "INSIDE   TXT         7 03-03-96  12:00p\n"
            ".            <DIR>     03-03-96  12:00p\n"
            "..           <DIR>     03-03-96  12:00p\n"
            "FIRST    TXT         7 03-03-96  12:00p\n");
}

TEST_F(CdTest, BlockSizesAndDiscsThatCannotBeRead) {
  // Both images must give the same text, so the block size may not show in a listing without a
  // footer.
  for (const char* image : {"cdblock1k", "cdblock512"}) {
    EXPECT_EQ(Out(image, {"E:\\SUB", "/NH", "/NF"}),
              ".            <DIR>     03-03-96  12:00p\n"
              "..           <DIR>     03-03-96  12:00p\n"
              "TWO      TXT         9 03-03-96  12:00p\n")
        << image;
  }
  // Shows that the footer counts in the disc's own blocks: 1,500 bytes need three blocks of 512,
  // which is 1,536, where a fixed 2,048 would give 2,048. The 61,440 bytes used are 120 blocks of
  // 512.
  EXPECT_EQ(Out("cdblock512", {"E:", "/NH", "/FF"}),
            "ONE      TXT      1500 03-03-96  12:00p\n"
            "SUB          <DIR>     03-03-96  12:00p\n"
            "        2 File(s)      1,500 bytes (1,536 bytes of disk)\n"
            "                           0 bytes free on disk (0.0%)\n"
            "                      61,440 bytes used on disk (100.0%)\n");
  for (const char* image : {"cdblock4k", "cdnopvd"}) {
    // /NH drops the title, so the error line is the whole output and shows that no entry was
    // listed before it.
    Result r = Run(image, {"E:", "/NH"});
    EXPECT_EQ(r.code, 1) << image;
    EXPECT_EQ(r.out, "Error reading drive.  Canceling directory.\n") << image;
  }
  // A disc that is also a FAT diskette is read as the disc.
  EXPECT_EQ(Out("cdhybrid", {"E:", "/NH", "/NF"}), "CD       TXT        11 03-03-96  12:00p\n");
}

TEST_F(CdTest, HostPathsThatRunIntoAnImage) {
  // No variable maps this image in the first runs, so the drive must come from the path alone. D:
  // is taken by the folder, which makes the letter given to the image predictable: E:.
  std::string disc = Image("cd", "simtel.iso");
  std::map<std::string, std::string> env = {{"VLS_DRIVE_D", fx.root()}};
  // The first letter from D: that no variable maps.
  Result r = RunVls({disc + "/MSDOS/GAMES/", "/NF", "/NEC"}, fx.root(), env);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, TitleLine() +
                       "\n"
                       " Volume in drive E is DOS_SHAREWA\n"
                       " Directory of  E:\\MSDOS\\GAMES\\*.* \n"
                       "\n"
                       ".            <DIR>     06-01-94  12:00p\n"
                       "..           <DIR>     06-01-94  12:00p\n"
                       "DESCRIPT ION        80 04-05-94  11:33a Contains 3 file descriptions\n"
                       "LEVEL2   LZH       140 04-04-94  10:32a Games in an LZH\n"
                       "PLAIN    ARJ      2453 04-03-94   9:31a Games in an ARJ\n"
                       "PLAIN    ZIP      2731 04-02-94   8:30a Games in a ZIP\n");
  // A pattern inside, names in any case, the identifier of a long name.
  EXPECT_EQ(RunVls({disc + "/msdos/games/*.ZIP", "/NH", "/NF", "/NEC"}, fx.root(), env).out,
            "PLAIN    ZIP      2731 04-02-94   8:30a Games in a ZIP\n");
  // The path is relative here and resolves against the working directory, the folder the image was
  // written to.
  EXPECT_EQ(RunVls({"simtel.iso/MSDOS/UTILS/longer_file_name.txt", "/NH", "/NF"}, fx.root()).out,
            "LONGER~1 TXT        21 01-31-95  11:59p\n");
  // The letter a variable maps to the image already.
  std::string q = RunVls({"simtel.iso/", "/NF"}, fx.root(), {{"VLS_DRIVE_Q", disc}}).out;
  // Q: in the heading shows that the existing mapping is reused rather than a second letter given
  // to the same image.
  EXPECT_NE(q.find(" Directory of  Q:\\*.* \n"), std::string::npos) << q;
  // The image file itself, without "/", is a file of its folder.
  std::string file = RunVls({"simtel.iso", "/NH", "/NF"}, fx.root()).out;
  // The first 25 characters hold the name, the extension, the size and the month. The size, 86016,
  // is that of the image as a host file.
  EXPECT_EQ(file.substr(0, 25), "SIMTEL   ISO     86016 12") << file;
}

TEST_F(CdTest, ALoopDeviceIsADrive) {
  if (geteuid() != 0) GTEST_SKIP() << "losetup needs root";
  std::string file = Image("cd");
  std::string device;
  // --show makes losetup print the name of the device it picked. Its error text is dropped, so a
  // failure leaves the output empty and is told by that below.
  if (FILE* pipe =
          popen(("losetup --find --show --read-only '" + file + "' 2>/dev/null").c_str(), "r")) {
    char line[256];
    // fgets keeps the newline, which has to go before the name can serve as a path in the
    // environment and in the detach command.
    if (fgets(line, sizeof line, pipe)) device = line;
    pclose(pipe);
  }
  while (!device.empty() && device.back() == '\n') device.pop_back();
  if (device.empty()) GTEST_SKIP() << "losetup cannot attach a loop device here";
  // RunVls is called directly, since Run would map E: to the image file and not to the device.
  Result r = RunVls({"E:", "/S"}, fx.root(), {{"VLS_DRIVE_E", device}});
  // A loop device outlives the process that attached it, so it is detached as soon as the listing
  // is in hand, before the checks.
  std::system(("losetup -d " + device).c_str());
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, TitleLine() + "\n" + kShareware);
}

// Cross-checks against the tools a user would otherwise use.

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  // A newline ends a line and starts none: "a\nb\n" gives "a" and "b", with no empty line after
  // them. Empty lines in between are kept, and an empty text gives no lines.
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    // A last line without a newline runs to the end of the text. `start` then becomes one more
    // than the size, which ends the loop.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// One entry of a tool's listing: its identifier as a CD-ROM driver presents it, its size
// ("<DIR>" for a directory) and its recording time as far as the tool shows it.
struct ToolEntry {
  std::string dir;  // "\MSDOS\GAMES", "\" for the root
  std::string identifier;
  std::string size;
  std::string date;  // "YYYY-MM-DD"
  std::string time;  // "HH:MM", empty when the tool shows none
};

// Cuts the version and then one dot left at the end: "README.TXT;1" becomes "README.TXT", and
// "NOEXT.;1" becomes "NOEXT". An identifier without ";" is kept whole, as find gives npos and
// substr takes everything. Directories pass unchanged.
std::string Presented(std::string id, bool directory) {
  if (!directory) {
    id = id.substr(0, id.find(';'));
    if (!id.empty() && id.back() == '.') id.pop_back();
  }
  return id;
}

// An entry line names no directory, so `dir` carries the last heading forward to the entries below
// it. Lines that match neither pattern are skipped.
std::vector<ToolEntry> IsoinfoEntries(const std::string& image) {
  static const std::regex heading(R"(^Directory listing of (/.*)$)");
  // The groups are the type, size, month, day, year and identifier. The identifier is matched
  // lazily so that one blank at the end of the line stays out of it.
  static const std::regex entry(
      R"(^([-d])\S{9} +\d+ +\d+ +\d+ +(\d+) (\w{3}) +(\d+) (\d{4}) \[ *\d+ [0-9a-f]{2}\]  (.*?) ?$)");
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::vector<ToolEntry> out;
  std::string dir;
  for (const std::string& line : Lines(CommandOutput("isoinfo -l -i '" + image + "'"))) {
    std::smatch m;
    if (std::regex_match(line, m, heading)) {
      dir = m[1].str();
      // A heading's path ends in "/", which must go to match the keys of VlsEntries:
      // "/MSDOS/GAMES/" becomes "\MSDOS\GAMES". The root is that one slash and keeps it.
      if (dir.size() > 1) dir.pop_back();
      for (char& c : dir) c = c == '/' ? '\\' : c;
    } else if (std::regex_match(line, m, entry) && m[6] != "." && m[6] != "..") {
      bool directory = m[1] == "d";
      // "Jun" stops the search at 5 and is written as 06. A month not in the table ends at 12 and
      // is written as 13, so the date comparison fails instead of passing by chance.
      int month = 0;
      while (month < 12 && m[3] != months[month]) ++month;
      char date[16];
      std::snprintf(date, sizeof date, "%s-%02d-%02d", m[5].str().c_str(), month + 1,
                    std::stoi(m[4]));
      out.push_back({dir, Presented(m[6], directory), directory ? "<DIR>" : m[2].str(), date, ""});
    }
  }
  return out;
}

std::vector<ToolEntry> SevenZipEntries(const std::string& image) {
  // The groups are the date, hours and minutes, the directory mark, size, packed size and path.
  // The attributes must follow the time after one blank, so a line without them there, such as one
  // of totals, does not match.
  static const std::regex entry(
      R"(^(\d{4}-\d\d-\d\d) (\d\d:\d\d):\d\d (D|\.)\S{4} +(\d+)? +(\d+)? +(\S.*)$)");
  std::vector<ToolEntry> out;
  for (const std::string& line : Lines(CommandOutput("7z l '" + image + "'"))) {
    std::smatch m;
    if (!std::regex_match(line, m, entry)) continue;
    std::string path = m[6];
    size_t slash = path.rfind('/');
    // Each line holds a full path, so nothing is carried from line to line:
    // "MSDOS/GAMES/PLAIN.ZIP" gives "\MSDOS\GAMES" and "PLAIN.ZIP". A path without a slash belongs
    // to the root, "\".
    std::string dir = "\\" + (slash == std::string::npos ? "" : path.substr(0, slash));
    for (char& c : dir) c = c == '/' ? '\\' : c;
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    bool directory = m[3] == "D";
    out.push_back({dir, name, directory ? "<DIR>" : m[4].str(), m[1], m[2]});
  }
  return out;
}

// The entry a vls listing line gives: size ("<DIR>") and time, from "NAME     EXT   SIZE
// MM-DD-YY  HH:MMa".
struct VlsEntry {
  // Held as text in the same forms as in ToolEntry, so that the fields compare as plain strings.
  std::string size, date, time;
};

// Turns a listing line into the forms the tools use. The pattern ends at the "a" or "p" of the
// time and wants a blank after the extension, so a line with a description, attributes or an
// archive mark does not parse. On false, `name` and `out` are left as they were.
bool ParseVlsLine(const std::string& line, std::string& name, VlsEntry& out) {
  static const std::regex entry(
      R"(^(.{8}) (.{3}) +(<DIR>|\d+) +(\d\d)-(\d\d)-(\d\d) +(\d+):(\d\d)([ap])$)");
  std::smatch m;
  if (!std::regex_match(line, m, entry)) return false;
  std::string base = m[1].str(), ext = m[2].str();
  // Drops the padding: "NOEXT   " becomes "NOEXT". For a field of blanks only, find_last_not_of
  // gives npos, and adding 1 wraps to 0, so the whole field is erased; the name then gets no dot.
  base.erase(base.find_last_not_of(' ') + 1);
  ext.erase(ext.find_last_not_of(' ') + 1);
  name = ext.empty() ? base : base + "." + ext;
  // Two-digit years below 80 belong to the 2000s, the others to the 1900s: 15 is 2015 and 94 is
  // 1994.
  int year = std::stoi(m[6]);
  // The remainder turns 12 into 0 before the afternoon is added: 12:00a is 00:00, 12:00p is 12:00
  // and 11:59p is 23:59.
  int hour = std::stoi(m[7]) % 12 + (m[9] == "p" ? 12 : 0);
  char date[16], time[8];
  std::snprintf(date, sizeof date, "%04d-%s-%s", year < 80 ? 2000 + year : 1900 + year,
                m[4].str().c_str(), m[5].str().c_str());
  std::snprintf(time, sizeof time, "%02d:%s", hour, m[8].str().c_str());
  out = {m[3], date, time};
  return true;
}

// The entries of vls /S on the disc, by directory and name.
std::map<std::string, std::map<std::string, VlsEntry>> VlsEntries(const std::string& out) {
  std::map<std::string, std::map<std::string, VlsEntry>> listing;
  std::string dir;
  for (const std::string& line : Lines(out)) {
    if (line.rfind(" Directory of  E:", 0) == 0) {
      // 17 is the length of the prefix matched above, up to and including "E:". The last backslash
      // stands before the pattern, so "E:\MSDOS\*.*" gives "\MSDOS"; for the root nothing is left,
      // and the next line makes it "\".
      dir = line.substr(17, line.rfind('\\') - 17);
      if (dir.empty()) dir = "\\";
      continue;
    }
    std::string name;
    VlsEntry entry;
    // A directory gets a key only with its first entry, so one that holds just "." and ".." is
    // missing from the result. The tools' lists leave those two out as well.
    if (ParseVlsLine(line, name, entry) && name != "." && name != "..") listing[dir][name] = entry;
  }
  return listing;
}

// Tells whether vls lists an identifier unchanged. "README.TXT" and "NOEXT" pass;
// "Longer_File_Name.txt" fails for its length and its lower case, "two.dots.txt" for its lower
// case and second dot.
bool IsUpperShortName(const std::string& name) {
  static const std::regex shortName(
      R"(^[A-Z0-9_$~!#%&'()@^`{}-]{1,8}(\.[A-Z0-9_$~!#%&'()@^`{}-]{1,3})?$)");
  return std::regex_match(name, shortName);
}

// Every entry of the tool is the entry of vls that its identifier names, with the same size
// and time; and each directory holds as many entries in both.
void CompareWithTool(CdTest& test, const std::string& image, const std::vector<ToolEntry>& tool) {
  // Stops at once if nothing in the tool's output could be parsed, so that the cause is plain.
  ASSERT_FALSE(tool.empty());
  // /H brings in the hidden files, which the tools list too. /NC and /NEC keep the lines in the
  // bare form that ParseVlsLine accepts, without archive members.
  auto listing = VlsEntries(test.Out("cd", {"E:", "/S", "/H", "/NC", "/NEC"}));
  std::map<std::string, size_t> counts;
  for (const ToolEntry& e : tool) {
    SCOPED_TRACE(e.dir + " " + e.identifier);
    // The root's "\" is emptied because a backslash is put before the identifier below; otherwise
    // the path would begin with two.
    std::string dir = e.dir == "\\" ? "" : e.dir;
    ++counts[e.dir];
    VlsEntry found;
    if (IsUpperShortName(e.identifier)) {
      ASSERT_TRUE(listing[e.dir].count(e.identifier));
      found = listing[e.dir][e.identifier];
    } else {
      // An identifier that is no 8.3 name: typed, it selects the entry of its alias.
      std::string line = test.Out(image, {"E:" + dir + "\\" + e.identifier, "/H", "/NH", "/NF"});
      std::string name;
      ASSERT_TRUE(ParseVlsLine(line.substr(0, line.find('\n')), name, found)) << line;
      // The entry must come back under an alias such as LONGER~1.TXT, not under the identifier
      // that was typed.
      EXPECT_NE(name.find('~'), std::string::npos);
    }
    EXPECT_EQ(found.size, e.size);
    EXPECT_EQ(found.date, e.date);
    // The entries from isoinfo carry no time, so only those from 7z have theirs checked.
    if (!e.time.empty()) {
      EXPECT_EQ(found.time, e.time);
    }
  }
  // The loop above shows that vls has each entry of the tool; equal counts show that it has no
  // others. A directory the tool never named counts as 0 and fails here.
  for (const auto& [dir, entries] : listing) EXPECT_EQ(entries.size(), counts[dir]) << dir;
}

TEST_F(CdTest, EntriesAgreeWithIsoinfo) {
  if (!HaveTool("isoinfo")) GTEST_SKIP() << "genisoimage not installed";
  // vls reads the very file the tool has read, since Image writes it once and then only returns
  // its path.
  CompareWithTool(*this, "cd", IsoinfoEntries(Image("cd")));
}

TEST_F(CdTest, EntriesAgreeWith7z) {
  if (!HaveTool("7z")) GTEST_SKIP() << "7-Zip not installed";
  CompareWithTool(*this, "cd", SevenZipEntries(Image("cd")));
}

}  // namespace
}  // namespace vls_e2e
