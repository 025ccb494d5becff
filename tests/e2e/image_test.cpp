// FAT disk images as drives, as the built program lists them: the live entries, the erased
// ones, the footers the disk gives, and damaged images. Where mtools and sleuthkit are
// installed, the listings are checked against `mdir -a` and `fls -r -d -p` on the same images.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <set>

#include "e2e/harness.h"
#include "fixtures/images/image_fixture.h"

namespace vls_e2e {
namespace {

// Each test starts with an empty folder and writes the images it asks for. VLS_DRIVE_A names the
// image file for a run, and the program then lists it as drive A:.
class ImageTest : public ::testing::Test {
 protected:
  // The image of the fixture `name`, written into the test's folder.
  std::string Image(const std::string& name) {
    std::string path = fx.root() + "/" + name + ".img";
    // A second run in the same test uses the file already there. The name is remembered after a
    // failed write too, so the failure is reported once.
    if (!written_.count(name)) {
      EXPECT_TRUE(vls::testing::WriteImageFixture(name, path)) << name;
      written_.insert(name);
    }
    return path;
  }
  Result Run(const std::string& image, const std::vector<std::string>& args) {
    return RunVls(args, fx.root(), {{"VLS_DRIVE_A", Image(image)}});
  }
  std::string Out(const std::string& image, const std::vector<std::string>& args) {
    return Run(image, args).out;
  }
  Fixture fx;

 private:
  std::set<std::string> written_;
};

// The count takes in directories and the bytes come from the files: GAMES, DOCS and two files make
// 4, and 1399 + 13 = 1,412. HIDDEN.SYS, which the root also has, stays out without /H. The free
// space is 340 clusters of 1 KB.
TEST_F(ImageTest, RootWithLabelAndSerialNumber) {
  Result r = Run("floppy", {"A:", "/SVS"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, TitleLine() +
                       "\n"
                       " Volume in drive A is VLSDISK\n"
                       " Volume Serial Number is 1234-ABCD\n"
                       " Directory of  A:\\*.* \n"
                       "\n"
                       "GAMES        <DIR>     06-01-94  12:00p\n"
                       "DOCS         <DIR>     06-01-94  12:00p\n"
                       "README   TXT      1399 05-06-95   7:08a\n"
                       "READONLY TXT        13 03-03-93   3:03a\n"
                       "        4 File(s)      1,412 bytes\n"
                       "                     348,160 bytes free\n");
}

// Members of the archive count as files but add no bytes: two dot entries, OLD, three files and
// five members make 11, while 2731 + 87 + 39 = 2,857. The two descriptions in DESCRIPT.ION show up
// as the comments of PLAIN.ZIP and PIC.GIF.
TEST_F(ImageTest, SubdirectoryWithArchivePictureAndDescriptions) {
  // The archive, the picture and the description file are read through their chains.
  EXPECT_EQ(Out("floppy", {"A:\\GAMES", "/NH"}),
            ".            <DIR>     06-01-94  12:00p\n"
            "..           <DIR>     06-01-94  12:00p\n"
            "OLD          <DIR>     06-01-94  12:00p\n"
            "PLAIN    ZIP\u25c4\u2555    2731 02-29-96  12:00p The games\n"
            "readme   txt\u2500\u2524    1350 03-04-21   5:06a\n"
            "a        c  \u2500\u2524       6 12-31-99  11:59p\n"
            "data     bin\u2500\u2524    3000 12-31-99  11:59p\n"
            "docs        \u2500\u2524       0 06-15-10  12:00p\n"
            "longfile htm\u2500\u2518    1350 03-04-21   5:06a\n"
            "PIC      GIF        87 02-29-96  12:00p A picture\n"
            "DESCRIPT ION        39 02-29-96  12:00p Contains 2 file descriptions\n"
            "       11 File(s)      2,857 bytes\n"
            "                     348,160 bytes free\n");
  EXPECT_EQ(Out("floppy", {"A:GAMES\\OLD", "/NH", "/NF"}),
            ".            <DIR>     06-01-94  12:00p\n"
            "..           <DIR>     06-01-94  12:00p\n"
            "NOTES    TXT        10 01-02-90   3:04a\n");
}

// Erased entries enter the count and the bytes: in the root 1399 + 11 + 13 + 8 = 1,431 over 7
// entries. The walk goes down into OLD before it goes on to DOCS, and the erased directory ?RASH
// gets no listing of its own. With /NC the word "Erased" is gone, so only the leading "?" marks
// such an entry.
TEST_F(ImageTest, WholeTreeWithErasedEntries) {
  // Hidden and system files with /H; long names hidden behind their short ones; erased files
  // and directories after the live entries of each directory, long-name pieces left out.
  EXPECT_EQ(Out("floppy", {"A:", "/S", "/E", "/H", "/NH", "/NEC", "/NC"}),
            "GAMES        <DIR>     06-01-94  12:00p\n"
            "DOCS         <DIR>     06-01-94  12:00p\n"
            "README   TXT      1399 05-06-95   7:08a\n"
            "HIDDEN   SYS        11 03-03-93   3:03a\n"
            "READONLY TXT        13 03-03-93   3:03a\n"
            "?RASH        <DIR>     06-01-94  12:00p\n"
            "?LD      BAK         8 12-31-99  11:59p\n"
            "        7 File(s)      1,431 bytes\n"
            "                     348,160 bytes free\n"
            "\n"
            ".            <DIR>     06-01-94  12:00p\n"
            "..           <DIR>     06-01-94  12:00p\n"
            "OLD          <DIR>     06-01-94  12:00p\n"
            "PLAIN    ZIP      2731 02-29-96  12:00p\n"
            "PIC      GIF        87 02-29-96  12:00p\n"
            "DESCRIPT ION        39 02-29-96  12:00p\n"
            "?EMP     TXT         9 03-01-96   8:00a\n"
            "        7 File(s)      2,866 bytes\n"
            "                     348,160 bytes free\n"
            "\n"
            ".            <DIR>     06-01-94  12:00p\n"
            "..           <DIR>     06-01-94  12:00p\n"
            "NOTES    TXT        10 01-02-90   3:04a\n"
            "        3 File(s)         10 bytes\n"
            "                     348,160 bytes free\n"
            "\n"
            ".            <DIR>     06-01-94  12:00p\n"
            "..           <DIR>     06-01-94  12:00p\n"
            "LONGFI~1 TXT        19 09-10-01  11:12a\n"
            "?NOTHE~1 DOC        22 09-10-01  11:12a\n"
            "?RASED   TXT      1869 09-10-01  11:12a\n"
            "        5 File(s)      1,910 bytes\n"
            "                     348,160 bytes free\n");
  // /FA puts the attribute text before the comment. An erased entry is selected by its old
  // name, whatever its lost first character was.
  EXPECT_EQ(Out("floppy", {"A:\\GAMES\\TEMP.TXT", "/E", "/NH", "/NF", "/FA"}),
            "?EMP     TXT         9 03-01-96   8:00a [    A] Erased\n");
}

// The free and used bytes must add up to the disk's 8167 * 2048 = 16,726,016 bytes; 153,600 used
// bytes are 75 clusters, or 0.9%. The 2453 bytes of the archive are rounded up to 4,096. Its
// comment sets them against the members' 1350 + 6 + 3000 = 4356 bytes, and 1 - 2453 / 4356 gives
// 43.69%.
TEST_F(ImageTest, FullFooterFromTheDisksOwnGeometry) {
  // 8167 clusters of 2 KB: the archive takes two of them.
  EXPECT_EQ(Out("fat16", {"A:\\*.ARJ", "/FF", "/NH"}),
            "TOOLS    ARJ\u25c4\u2555    2453 05-06-04   7:08a 3 files, 4356 bytes, 43.69% saved\n"
            "readme   txt\u2500\u2524    1350 03-04-21   5:06a\n"
            "a        c  \u2500\u2524       6 12-31-99  11:59p\n"
            "data     bin\u2500\u2518    3000 12-31-99  11:59p\n"
            "        4 File(s)      2,453 bytes (4,096 bytes of disk)\n"
            "                  16,572,416 bytes free on disk (99.1%)\n"
            "                     153,600 bytes used on disk (0.9%)\n");
  // F66 is erased, so ?66 ends the list instead of standing between F65 and F67; its lost first
  // character still fits the F of the pattern. It counts for disk space as well: ten files at one
  // 2 KB cluster make 20,480 bytes.
  EXPECT_EQ(Out("fat16", {"A:\\BIG\\F6?.DAT", "/E", "/NH", "/W", "/FF"}),
            "F60      DAT    F61      DAT    F62      DAT    F63      DAT    F64      DAT   \n"
            "F65      DAT    F67      DAT    F68      DAT    F69      DAT    ?66      DAT   \n"
            "       10 File(s)         80 bytes (20,480 bytes of disk)\n"
            "                  16,572,416 bytes free on disk (99.1%)\n"
            "                     153,600 bytes used on disk (0.9%)\n");
}

// The listing must come from the partition and not from the start of the disk, where the partition
// table lies. The erased ?AS.TXT adds its 8 bytes to the 9 of ROOT.TXT.
TEST_F(ImageTest, FirstFatPartitionOfAnMbrDisk) {
  EXPECT_EQ(Out("mbr", {"A:", "/S", "/E", "/SVS"}),
            TitleLine() +
                "\n"
                " Volume in drive A is PARTED\n"
                " Volume Serial Number is 0BAD-F00D\n"
                " Directory of  A:\\*.* \n"
                "\n"
                "INSIDE       <DIR>     06-01-94  12:00p\n"
                "ROOT     TXT         9 06-07-05   8:09a\n"
                "?AS      TXT         8 06-07-05   8:09a Erased\n"
                "        3 File(s)         17 bytes\n"
                "                   1,456,128 bytes free\n"
                "\n"
                " Directory of  A:\\INSIDE\\*.* \n"
                "\n"
                ".            <DIR>     06-01-94  12:00p\n"
                "..           <DIR>     06-01-94  12:00p\n"
                "FILE     TXT         9 06-07-05   8:09a\n"
                "        3 File(s)          9 bytes\n"
                "                   1,456,128 bytes free\n");
}

// The refusal stands where the erased entries would, in both directories, and the live listing and
// footer stay whole around it. Clusters are 512 bytes here, so 929 bytes take 1,024. The 2,560
// used bytes are five clusters: one each for the root, DATA and HELLO.TXT and two for REPORT.TXT.
TEST_F(ImageTest, Fat32HasNoErasedSearch) {
  EXPECT_EQ(Out("fat32", {"A:", "/S", "/E", "/FF", "/SVS"}),
            TitleLine() +
                "\n"
                " Volume in drive A is FAT32 DISK\n"
                " Volume Serial Number is 3C4D-5E6F\n"
                " Directory of  A:\\*.* \n"
                "\n"
                "DATA         <DIR>     06-01-94  12:00p\n"
                "HELLO    TXT        10 10-10-10  10:10a\n"
                "Can't find erased files on this type of disk\n"
                "        2 File(s)         10 bytes (512 bytes of disk)\n"
                "                  34,261,504 bytes free on disk (100.0%)\n"
                "                       2,560 bytes used on disk (0.0%)\n"
                "\n"
                " Directory of  A:\\DATA\\*.* \n"
                "\n"
                ".            <DIR>     06-01-94  12:00p\n"
                "..           <DIR>     06-01-94  12:00p\n"
                "REPORT   TXT       929 10-10-10  10:10a\n"
                "Can't find erased files on this type of disk\n"
                "        3 File(s)        929 bytes (1,024 bytes of disk)\n"
                "                  34,261,504 bytes free on disk (100.0%)\n"
                "                       2,560 bytes used on disk (0.0%)\n");
}

// The failed search in X{Y comes after its live entry, and the footer still follows; the error
// line is not counted, so three entries and 11 bytes remain. In NEVER the live search finds just
// the two dot entries, and the erased search adds two files of 8 bytes each.
TEST_F(ImageTest, NamesNoToolWrites) {
  // 0x05 stands for 0xE5 (σ); "{" is kept by the live listing and left out of erased names,
  // so a directory with "{" cannot be entered by the erased search; the live search ends at a
  // never-used entry, the erased search goes on behind it.
  EXPECT_EQ(Out("names", {"A:", "/S", "/E", "/NH"}),
            "NEVER        <DIR>     06-01-94  12:00p\n"
            "X{Y          <DIR>     06-01-94  12:00p\n"
            "\u03c3LAN     TXT         9 01-01-06  10:00a\n"
            "A{B      TXT         8 01-01-06  10:00a\n"
            "?C       TXT         8 01-01-06  10:00a Erased\n"
            "        5 File(s)         25 bytes\n"
            "                     356,352 bytes free\n"
            "\n"
            ".            <DIR>     06-01-94  12:00p\n"
            "..           <DIR>     06-01-94  12:00p\n"
            "?NE      TXT         8 01-01-06  10:00a Erased\n"
            "?WO      TXT         8 01-01-06  10:00a Erased\n"
            "        4 File(s)         16 bytes\n"
            "                     356,352 bytes free\n"
            "\n"
            ".            <DIR>     06-01-94  12:00p\n"
            "..           <DIR>     06-01-94  12:00p\n"
            "INSIDE   TXT        11 01-01-06  10:00a\n"
            "Error 2 attempting to read A:\\X{Y\\*.*\n"
            "        3 File(s)         11 bytes\n"
            "                     356,352 bytes free\n");
}

TEST_F(ImageTest, ChainsThroughStraddlingEntriesAndAtTheFatWidthBoundary) {
  // A 12-bit entry n starts at byte n + n / 2 of the table, so entry 341 begins at byte 511 and
  // ends in the next sector; reading it needs both. The 18 entries are two dot entries, F01 to
  // F13, LAST and two erased ones. The files are empty, hence the total of 0 bytes.
  EXPECT_EQ(Out("straddle", {"A:\\CHAIN", "/E", "/NH", "/4"}),
            ".             <D>   ..            <D>   F01      TXT   0K   F02      TXT   0K  \n"
            "F03      TXT   0K   F04      TXT   0K   F05      TXT   0K   F06      TXT   0K  \n"
            "F07      TXT   0K   F08      TXT   0K   F09      TXT   0K   F10      TXT   0K  \n"
            "F11      TXT   0K   F12      TXT   0K   F13      TXT   0K   LAST     TXT   0K  \n"
            "?14      TXT   0K   ?OST     TXT   0K   \n"
            "       18 File(s)          0 bytes\n"
            "                   1,456,640 bytes free\n");
  // FAR's clusters can be followed only at the right width: 12 bits for 4086 clusters, 16
  // for 4087.
  for (const char* image : {"fat12max", "fat16min"}) {
    // One expected text serves both images. Read at the wrong width, the table gives wrong
    // clusters: entry 2 lies at byte 3 with 12 bits and at byte 4 with 16.
    EXPECT_EQ(Out(image, {"A:\\FAR\\*.TXT", "/E", "/NH", "/NF", "/W"}),
              "N00      TXT    N01      TXT    N02      TXT    N03      TXT    N04      TXT   \n"
              "N05      TXT    N06      TXT    N07      TXT    N08      TXT    N09      TXT   \n"
              "N10      TXT    N11      TXT    N12      TXT    N13      TXT    END      TXT   \n"
              "?ONE     TXT    \n")
        << image;
  }
}

// A 1 KB cluster holds 32 entries of 32 bytes: two dot entries and E00 to E29. `firstCluster` has
// the live names up to E28; E29 follows it, and the erased ?05 comes after the live ones. In LOOP
// the second cluster goes on with E30, so E29 begins a full row there. An archive that reads short
// keeps the size of its entry, 2731, and gets a ziperror line of size 0 in place of its members.
TEST_F(ImageTest, BrokenChainsEndDirectoriesAndFilesEarly) {
  // BAD and FREE end after their first cluster (E30 and on are in the second), LOOP lists
  // both of its clusters once, erased entries included.
  const std::string firstCluster =
      ".               ..              E00      TXT    E01      TXT    E02      TXT   \n"
      "E03      TXT    E04      TXT    E06      TXT    E07      TXT    E08      TXT   \n"
      "E09      TXT    E10      TXT    E11      TXT    E12      TXT    E13      TXT   \n"
      "E14      TXT    E15      TXT    E16      TXT    E17      TXT    E18      TXT   \n"
      "E19      TXT    E20      TXT    E21      TXT    E22      TXT    E23      TXT   \n"
      "E24      TXT    E25      TXT    E26      TXT    E27      TXT    E28      TXT   \n";
  EXPECT_EQ(Out("chains", {"A:", "/S", "/E", "/NH", "/NF", "/W", "/NEC"}),
            "BAD             FREE            LOOP            CUT      ZIP    LOOP     ZIP   \n" +
                firstCluster + "E29      TXT    ?05      TXT    \n" + firstCluster +
                "E29      TXT    ?05      TXT    \n" + firstCluster +
                "E29      TXT    E30      TXT    E31      TXT    E32      TXT    E33      TXT   \n"
                "E34      TXT    E36      TXT    E37      TXT    E38      TXT    E39      TXT   \n"
                "?05      TXT    ?35      TXT    \n");
  // The archives whose chains end early or loop read short.
  EXPECT_EQ(Out("chains", {"A:\\*.ZIP", "/NH", "/NF"}),
            "CUT      ZIP\u25c4\u2555    2731 07-07-07   7:07a\n"
            "ziperror !!!\u2500\u2518       0                 \n"
            "LOOP     ZIP\u25c4\u2555    2731 07-07-07   7:07a\n"
            "ziperror !!!\u2500\u2518       0                 \n");
}

TEST_F(ImageTest, ImageCutShortAndOtherDamage) {
  // The root is listed in full, 459 + 4689 + 11 = 5,159 bytes, before the walk comes to LATE. That
  // folder needs sector 24, at byte 12,288, which cannot be read; its listing is two messages
  // without a footer.
  EXPECT_EQ(Out("cut", {"A:", "/S", "/E", "/NH"}),
            "README   TXT       459 08-08-08   8:08a\n"
            "BIG      DAT      4689 08-08-08   8:08a\n"
            "LATE         <DIR>     06-01-94  12:00p\n"
            "?RASED   TXT        11 08-08-08   8:08a Erased\n"
            "        4 File(s)      5,159 bytes\n"
            "                     354,304 bytes free\n"
            "\n"
            "Can't find erased files, error reading drive A:, sector 24\n"
            "File not found\n");
  EXPECT_EQ(Out("fatwidth", {"A:", "/E", "/NH"}),
            "KEPT     TXT         9 09-09-09   9:09a\n"
            "Sorry, can't determine if drive uses a 12- or 16-bit File Allocation Table.\n"
            "        1 File(s)          9 bytes\n"
            "                     346,112 bytes free\n");
  EXPECT_EQ(Out("floppy", {"A:\\NOPE\\*.*", "/E", "/NH"}), "Path not found\nFile not found\n");
  // Run and not Out, because the exit code counts: a drive that cannot be read gives 1, where the
  // root listing of "floppy" gives 0.
  Result zeros = Run("zeros", {"A:", "/NH"});
  EXPECT_EQ(zeros.code, 1);
  EXPECT_EQ(zeros.out,
            "Error reading drive.  Canceling directory.\n"
            "Verify there's a disk in the drive, and that the drive door is closed.\n");
}

// Copies the entry named `fcb` (11 characters) of the directory at `dir` (`size` bytes) into
// the directory's first never-used slot, so that it stands there twice; returns its cluster.
uint16_t Duplicate(std::vector<uint8_t>& image, size_t dir, size_t size, const std::string& fcb) {
  size_t from = 0, to = 0;
  for (size_t at = dir; at < dir + size; at += 32) {
    if (from == 0 && std::string(image.begin() + at, image.begin() + at + 11) == fcb) from = at;
    // A first byte of 0 marks a slot never used and the end of the directory. The copy takes the
    // first such slot, so the one behind it must begin with 0 as well for the directory to end
    // there.
    if (to == 0 && image[at] == 0) to = at;
  }
  EXPECT_TRUE(from != 0 && to != 0) << fcb;
  std::copy(image.begin() + from, image.begin() + from + 32, image.begin() + to);
  // Bytes 26 and 27 hold the first cluster, low byte first: 3 and 1 give 259. On FAT12 and FAT16
  // that is the whole number.
  return static_cast<uint16_t>(image[from + 26] | image[from + 27] << 8);
}

TEST_F(ImageTest, AnEntryThatStandsTwiceIsWalkedOnce) {
  // GAMES twice in the root and OLD twice in GAMES: walking every copy would list GAMES twice
  // and OLD four times, and a chain of such directories twice as often at every level.
  std::vector<uint8_t> image = vls::testing::ImageFixtureBytes("floppy");
  uint16_t games = Duplicate(image, 5 * 512, 7 * 512, "GAMES      ");
  // The data area begins at sector 12, right behind the root, with cluster 2; cluster 3 would lie
  // at (12 + 2) * 512 = byte 7168. Both copies of GAMES point to the same cluster, so the second
  // OLD shows whichever copy is walked.
  Duplicate(image, (12 + (games - 2) * 2) * 512, 1024, "OLD        ");
  std::string path = fx.root() + "/twice.img";
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(file);
  std::fwrite(image.data(), 1, image.size(), file);
  std::fclose(file);
  // RunVls is called directly because Image() would write the unchanged fixture. Both copies
  // appear as entries, the second at the end of its directory, but their contents follow once:
  // GAMES, then OLD, then DOCS.
  EXPECT_EQ(
      RunVls({"A:", "/S", "/NH", "/NF", "/NEC", "/NC"}, fx.root(), {{"VLS_DRIVE_A", path}}).out,
      "GAMES        <DIR>     06-01-94  12:00p\n"
      "DOCS         <DIR>     06-01-94  12:00p\n"
      "README   TXT      1399 05-06-95   7:08a\n"
      "READONLY TXT        13 03-03-93   3:03a\n"
      "GAMES        <DIR>     06-01-94  12:00p\n"
      ".            <DIR>     06-01-94  12:00p\n"
      "..           <DIR>     06-01-94  12:00p\n"
      "OLD          <DIR>     06-01-94  12:00p\n"
      "PLAIN    ZIP      2731 02-29-96  12:00p\n"
      "PIC      GIF        87 02-29-96  12:00p\n"
      "DESCRIPT ION        39 02-29-96  12:00p\n"
      "OLD          <DIR>     06-01-94  12:00p\n"
      ".            <DIR>     06-01-94  12:00p\n"
      "..           <DIR>     06-01-94  12:00p\n"
      "NOTES    TXT        10 01-02-90   3:04a\n"
      ".            <DIR>     06-01-94  12:00p\n"
      "..           <DIR>     06-01-94  12:00p\n"
      "LONGFI~1 TXT        19 09-10-01  11:12a\n");
}

// Cross-checks against the tools a user would otherwise use.

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? "" : s.substr(0, end + 1);
}

using Listing = std::map<std::string, std::multiset<std::string>>;

// An entry as "NAME.EXT SIZE" (or "<DIR>"), from a line that mdir and vls both lay out as an
// 8-character name, a blank, a 3-character extension and the size; empty for other lines.
std::string EntryKey(const std::string& line) {
  // "README   TXT      1399 05-06-95   7:08a" gives "README.TXT 1399", and a directory without an
  // extension gives "GAMES <DIR>". Date and time are left out of the key, so they are not
  // compared.
  static const std::regex entry(R"(^(.{8}) (.{3}) +(<DIR>|[0-9]+) .*)");
  std::smatch m;
  if (!std::regex_match(line, m, entry)) return {};
  std::string name = Trim(m[1]), ext = Trim(m[2]);
  // A total without a comma, such as 512 bytes free after many blanks, fits the pattern with a
  // blank name.
  if (name.empty()) return {};
  return Upper(ext.empty() ? name : name + "." + ext) + " " + m[3].str();
}

Listing MdirListing(const std::string& image) {
  Listing out;
  std::string dir;
  std::string text = CommandOutput("MTOOLS_SKIP_CHECK=1 TZ=UTC mdir -/ -a -i '" + image + "' ::");
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (line.rfind("Directory for ::", 0) == 0) {
      // The first 16 characters go: "Directory for ::/GAMES/OLD" becomes "\GAMES\OLD" and the root
      // "\", the same keys as in VlsListing. Until the first heading `dir` is empty, and lines are
      // passed over.
      dir = line.substr(16);
      for (char& c : dir) c = c == '/' ? '\\' : c;
      dir = Upper(dir);
    } else if (std::string key = EntryKey(line); !dir.empty() && !key.empty()) {
      out[dir].insert(key);
    }
  }
  return out;
}

// The live or the erased entries of vls /S on the image, per directory.
Listing VlsListing(const std::string& out, bool erased) {
  Listing listing;
  std::string dir;
  for (size_t start = 0, end; start < out.size(); start = end + 1) {
    end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(start, end - start);
    if (line.rfind(" Directory of  A:", 0) == 0) {
      // From " Directory of  A:\GAMES\*.* " this keeps what lies between the 17 characters up to
      // the colon and the last backslash, "\GAMES". The root leaves nothing and is named "\".
      dir = line.substr(17, line.rfind('\\') - 17);
      if (dir.empty()) dir = "\\";
      // Makes the key even when no entry follows, so a live directory without erased entries is
      // still known to ErasedEntriesAgreeWithFls.
      listing[dir];
      continue;
    }
    // Depends on the comment column: a run with /NC does not show the word, and erased entries
    // would pass for live ones.
    bool isErased = line.size() > 6 && line.compare(line.size() - 6, 6, "Erased") == 0;
    if (isErased != erased) continue;
    // An erased name's first character is unknown: compare from the second.
    std::string key = EntryKey(line);
    if (!key.empty()) listing[dir].insert(erased ? key.substr(1) : key);
  }
  return listing;
}

TEST_F(ImageTest, LiveEntriesAgreeWithMdir) {
  if (!HaveTool("mdir")) GTEST_SKIP() << "mtools not installed";
  for (const char* image :
       {"floppy", "fat16", "fat32", "mbr", "dos1_160", "dos1_180", "dos1_320", "dos1_360"}) {
    SCOPED_TRACE(image);
    std::string path = Image(image);
    // The partition starts at sector 63; mtools wants that in bytes behind "@@", 63 * 512 = 32256.
    std::string mtoolsPath = std::string(image) == "mbr" ? path + "@@32256" : path;
    // No /NH, since the headings tell the directories apart; /NEC, since archive members would
    // count as entries mdir does not have.
    std::string out = Out(image, {"A:", "/S", "/H", "/NF", "/NEC", "/NC"});
    Listing vls = VlsListing(out, false);
    EXPECT_FALSE(vls.empty());
    EXPECT_EQ(vls, MdirListing(mtoolsPath));
  }
}

// Erased entries from fls, per live directory, by the characters after the first: fls shows
// a name's lost first character as "_", and the long name where the entry had one.
TEST_F(ImageTest, ErasedEntriesAgreeWithFls) {
  if (!HaveTool("fls")) GTEST_SKIP() << "sleuthkit not installed";
  for (const char* image : {"floppy", "fat16", "mbr"}) {
    SCOPED_TRACE(image);
    std::string offset = std::string(image) == "mbr" ? "-o 63 " : "";
    std::string text = CommandOutput("fls -r -d -p " + offset + "'" + Image(image) + "'");
    std::string out = Out(image, {"A:", "/S", "/E", "/H", "/NF", "/NEC"});
    Listing vls = VlsListing(out, true);
    std::map<std::string, int> counts;
    std::map<std::string, std::set<std::string>> shortNames;
    // Matches a line such as "r/r * 37:", a tab and "GAMES/_EMP.TXT", and takes the path behind
    // the tab; the optional group lets a mark in parentheses stand after the number.
    static const std::regex line(R"(^[-a-z]/[-a-z] \* [0-9]+(\([^)]*\))?:\t(.*)$)");
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
      end = text.find('\n', start);
      std::smatch m;
      std::string l = text.substr(start, end - start);
      if (!std::regex_match(l, m, line)) continue;
      std::string path = m[2];
      size_t slash = path.rfind('/');
      std::string dir = "\\" + Upper(slash == std::string::npos ? "" : path.substr(0, slash));
      for (char& c : dir) c = c == '/' ? '\\' : c;
      if (!vls.count(dir)) continue;  // inside an erased directory
      ++counts[dir];
      std::string name = Upper(path.substr(slash == std::string::npos ? 0 : slash + 1));
      // An 8.3 name has 8 + 1 + 3 = 12 characters at most. Longer ones, or those with a blank, are
      // long names that the run does not show; they only enter the count.
      if (name.size() <= 12 && name.find(' ') == std::string::npos) {
        shortNames[dir].insert(name.substr(1));
      }
    }
    size_t listed = 0;
    for (const auto& [dir, entries] : vls) {
      listed += entries.size();
      EXPECT_EQ(static_cast<int>(entries.size()), counts[dir]) << dir;
      for (const std::string& name : shortNames[dir]) {
        bool found = false;
        // The key still has its size, so it is cut at the blank: "EMP.TXT 9" is compared as
        // "EMP.TXT".
        for (const std::string& e : entries) found |= e.substr(0, e.find(' ')) == name;
        EXPECT_TRUE(found) << dir << " " << name;
      }
    }
    // Without this the test would pass when neither side shows an erased entry.
    EXPECT_GT(listed, 0u);
  }
}

}  // namespace
}  // namespace vls_e2e
