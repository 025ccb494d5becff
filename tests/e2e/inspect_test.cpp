// Archives, pictures, programs and description files as the built program lists them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "e2e/harness.h"

namespace vls_e2e {
namespace {

namespace fs = std::filesystem;

// Each test lists a scratch folder W through the built program and compares its whole text output
// with a literal. SetUp fills W with archives, pictures and a description file under fixed names
// and one fixed time, so names, sizes and dates in the output can be spelled out. Tests may add or
// replace entries before calling Run, but must set the time of new files again, since the host
// stamps them with the present. Later tests leave one source of comments out at a time to show
// which one speaks next: description files, then what the file itself reveals.
class InspectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fx.Dir("W", "2001-02-03 04:05");
    Copy("archives/plain.zip", "GAMES.ZIP");
    Copy("archives/plain.arj", "TOOLS.ARJ");
    Copy("archives/level1.lzh", "OLD.LZH");
    Copy("archives/empty.zip", "EMPTY.ZIP");
    Copy("content/gif89a_37x21.gif", "PIC.GIF");
    Copy("content/pcx_palette_64x32.pcx", "PIC.PCX");
    // Ten bytes that carry the extension but no archive structure; the listing shows them with a
    // single "ziperror !!!" member instead of failing.
    fx.File("W/BAD.ZIP", 10, "2001-02-03 04:05", "not a zip\n");
    // The size argument 0 does not cut the text: the listing shows this file with 40 bytes, 21 for
    // the first line and 19 for the second, each CR LF included. The lower-case names still have
    // to match GAMES.ZIP and PIC.GIF.
    fx.File("W/descript.ion", 0, "2001-02-03 04:05",
            "games.zip The games\r\npic.gif A picture\r\n");
    // Has to come last, because every file created in W renews the folder's own time, which the
    // "." line prints.
    fx.Touch("W", "2001-02-03 04:05");
  }
  // copy_file without options throws when the target exists, so each name can be copied into W
  // only once. The copy gets a fresh time, hence the Touch after it.
  void Copy(const std::string& fixture, const std::string& name) {
    fs::copy_file(std::string(VLS_SOURCE_DIR) + "/tests/fixtures/" + fixture,
                  fx.root() + "/W/" + name);
    fx.Touch("W/" + name, "2001-02-03 04:05");
  }
  // W is the working directory, so bare names and patterns in the arguments are looked up there,
  // while the fixture root above it stands as drive D.
  Result Run(const std::vector<std::string>& args) {
    return RunVls(args, fx.root() + "/W", {{"VLS_DRIVE_D", fx.root()}});
  }
  // GoogleTest builds a new InspectTest for each test, so a test can overwrite files in W without
  // disturbing the others.
  Fixture fx;
};

// The footer counts every printed line, "." and "..", archive members and the ziperror line
// included, which makes 21. Its bytes cover only the files in W: 10 + 22 + 2731 + 120 + 87 + 1700
// + 2453 + 40 = 7,163. DESCRIPT.ION comes last because its host name is in lower case and sorts
// after the capitals.
TEST_F(InspectTest, OneColumnWithCommentsAndMembers) {
  Result r = Run({"/NH"});
  // {FREE} stands in for the free space, which differs between hosts and runs, so this listing
  // cannot be compared with plain equality.
  EXPECT_TRUE(OutputMatches(
      ".            <DIR>     02-03-01   4:05a\n"
      "..           <DIR>     02-03-01   4:05a\n"
      "BAD      ZIP\u25c4\u2555      10 02-03-01   4:05a\n"
      "ziperror !!!\u2500\u2518       0                 \n"
      "EMPTY    ZIP        22 02-03-01   4:05a\n"
      "GAMES    ZIP\u25c4\u2555    2731 02-03-01   4:05a The games\n"
      "readme   txt\u2500\u2524    1350 03-04-21   5:06a\n"
      "a        c  \u2500\u2524       6 12-31-99  11:59p\n"
      "data     bin\u2500\u2524    3000 12-31-99  11:59p\n"
      "docs        \u2500\u2524       0 06-15-10  12:00p\n"
      "longfile htm\u2500\u2518    1350 03-04-21   5:06a\n"
      "OLD      LZH\u25c4\u2555     120 02-03-01   4:05a 2 files, 207 bytes, 42.00% saved\n"
      "first    doc\u2500\u2524     200 02-29-96  12:00p\n"
      "second   doc\u2500\u2518       7 08-09-97  10:11a\n"
      "PIC      GIF        87 02-03-01   4:05a A picture\n"
      "PIC      PCX      1700 02-03-01   4:05a 64x32 256 colors, ZSoft v5 (encoded)\n"
      "TOOLS    ARJ\u25c4\u2555    2453 02-03-01   4:05a 3 files, 4356 bytes, 43.69% saved\n"
      "readme   txt\u2500\u2524    1350 03-04-21   5:06a\n"
      "a        c  \u2500\u2524       6 12-31-99  11:59p\n"
      "data     bin\u2500\u2518    3000 12-31-99  11:59p\n"
      "DESCRIPT ION        40 02-03-01   4:05a Contains 2 file descriptions\n"
      "       21 File(s)      7,163 bytes\n"
      "{FREE} bytes free\n",
      r.out))
      << r.out;
}

TEST_F(InspectTest, SwitchesThatTrimTheComments) {
  // With /N4D the descript.ion texts are gone, so GAMES.ZIP falls back to its summary and PIC.GIF
  // to its picture data. The summary sets the archive's size against its members' total: 1350 + 6
  // + 3000 + 0 + 1350 = 5706, and 1 - 2731/5706 gives 52.14%. /T draws the connectors in ASCII,
  // where the last member looks like the others.
  EXPECT_EQ(Run({"/NH", "/NF", "/N4D", "/T", "GAMES.ZIP", "AND", "PIC.GIF"}).out,
            "GAMES    ZIP<+    2731 02-03-01   4:05a 5 files, 5706 bytes, 52.14% saved\n"
            "readme   txt-+    1350 03-04-21   5:06a\n"
            "a        c  -+       6 12-31-99  11:59p\n"
            "data     bin-+    3000 12-31-99  11:59p\n"
            "docs        -+       0 06-15-10  12:00p\n"
            "longfile htm-+    1350 03-04-21   5:06a\n"
            "PIC      GIF        87 02-03-01   4:05a 37x21 2 colors, GIF v89a\n");
  // /NEC takes away the members, the connector and the summary together.
  EXPECT_EQ(Run({"/NH", "/NF", "/NEC", "*.LZH"}).out, "OLD      LZH       120 02-03-01   4:05a\n");
  // /NCF removes only the summary and keeps the members, whose stored lower-case names /U turns
  // into capitals.
  EXPECT_EQ(Run({"/NH", "/NF", "/NCF", "/U", "*.LZH"}).out,
            "OLD      LZH\u25c4\u2555     120 02-03-01   4:05a\n"
            "FIRST    DOC\u2500\u2524     200 02-29-96  12:00p\n"
            "SECOND   DOC\u2500\u2518       7 08-09-97  10:11a\n");
  // /NC also leaves the members in place; with no comment left to print, /FR changes nothing in
  // these lines.
  EXPECT_EQ(Run({"/NH", "/NF", "/NC", "/FR", "*.LZH"}).out,
            "OLD      LZH\u25c4\u2555     120 02-03-01   4:05a\n"
            "first    doc\u2500\u2524     200 02-29-96  12:00p\n"
            "second   doc\u2500\u2518       7 08-09-97  10:11a\n");
  // Only the archive's own line carries translated text, so the comparison stops at the first line
  // break.
  std::string french = Run({"/NH", "/NF", "/FR", "*.LZH"}).out;
  EXPECT_EQ(french.substr(0, french.find('\n')),
            "OLD      LZH\u25c4\u2555     120 02-03-01   4:05a 2 fischiers, 207 bytes, 42.00% "
            "sauve\u00e9");
}

TEST_F(InspectTest, MembersInColumns) {
  // An archive and its members fill the cells row by row, with an empty line before each group:
  // TOOLS.ARJ and three members make two rows of two. Comments have no room here, and the order
  // follows the names in W, not the arguments.
  EXPECT_EQ(Run({"/NH", "/NF", "/2", "*.ARJ", "AND", "BAD.ZIP"}).out,
            "\n"
            "BAD      ZIP       10 02-03-01   4:05a\u25c4\u2500\u2500ziperror !!!        0"
            "                 \n"
            "\n"
            "TOOLS    ARJ     2453 02-03-01   4:05a\u25c4\u252c\u2500readme   txt     1350 "
            "03-04-21   5:06a\n"
            "a        c          6 12-31-99  11:59p\u2500\u2534\u2500data     bin     3000 "
            "12-31-99  11:59p\n");
  // Sizes are rounded up to whole K, so 6 bytes show as 1K and 2453 as 3K. OLD.LZH with two
  // members takes three cells, which leaves TOOLS.ARJ the fourth; its arrow is shorter at the
  // row's end and its members go on in the next row.
  EXPECT_EQ(Run({"/NH", "/NF", "/4", "*.ARJ", "AND", "*.LZH"}).out,
            "OLD      LZH   1K\u2550\u2550\u25bafirst    doc   1K\u2500\u2500\u25ba"
            "second   doc   1K   TOOLS    ARJ   3K\u2550\u25ba\n"
            "readme   txt   2K\u2500\u2500\u25baa        c     1K\u2500\u2500\u25ba"
            "data     bin   3K   \n");
}

TEST_F(InspectTest, DescriptionFilesOfTheirOwnKind) {
  fx.File("W/fileinfo.fi", 0, "2001-02-03 04:05", "");
  // Overwriting must be allowed explicitly, as the line above has already created the file; Copy
  // would throw here.
  fs::copy_file(std::string(VLS_SOURCE_DIR) + "/tests/fixtures/content/fileinfo.fi",
                fx.root() + "/W/fileinfo.fi", fs::copy_options::overwrite_existing);
  fx.File("W/NOTES.DOC", 3, "2001-02-03 04:05");
  fx.Touch("W/fileinfo.fi", "2001-02-03 04:05");
  // /N4D silences only descript.ion, so the text for NOTES.DOC can come from nowhere but
  // fileinfo.fi.
  EXPECT_EQ(Run({"/NH", "/NF", "/N4D", "NOTES.DOC", "AND", "FILEINFO.FI"}).out,
            "NOTES    DOC         3 02-03-01   4:05a Meeting notes\n"
            "FILEINFO FI        522 02-03-01   4:05a Contains 5 file descriptions\n");
  // The temporary stream is closed at the end of this statement, so the Touch that follows is not
  // undone by a late write. At 70,000 bytes the file is refused with a message, and the listing
  // goes on with the picture's own data.
  std::ofstream(fx.root() + "/W/descript.ion") << std::string(70000, 'x');
  fx.Touch("W/descript.ion", "2001-02-03 04:05");
  EXPECT_EQ(Run({"/NH", "/NF", "/NFI", "PIC.GIF"}).out,
            "Not enough memory to read 4Dos descriptions.\n"
            "PIC      GIF        87 02-03-01   4:05a 37x21 2 colors, GIF v89a\n");
}

// RAR archives of both header forms beside their kin: members under the archive, the summary,
// the line of an archive with encrypted headers, and a file that only carries the extension.
TEST_F(InspectTest, RarArchives) {
  Copy("archives/four-plain.rar", "OLD.RAR");
  Copy("archives/five-service.rar", "NEW.RAR");
  Copy("archives/five-encrypted.rar", "SECRET.RAR");
  fx.File("W/FAKE.RAR", 9, "2001-02-03 04:05", "not a rar");
  // A false RAR gets a plain line, unlike BAD.ZIP with its error member. Savings turn negative
  // when the archive is larger than its contents, as with 2064 bytes holding 1350 + 6 = 1356. For
  // encrypted headers the notice is expected both before and after the archive's line, which has
  // no summary.
  EXPECT_EQ(Run({"/NH", "/NF", "*.RAR"}).out,
            "FAKE     RAR         9 02-03-01   4:05a\n"
            "NEW      RAR\u25c4\u2555    2064 02-03-01   4:05a 2 files, 1356 bytes, -52.22% saved\n"
            "readme   txt\u2500\u2524    1350 03-04-21   5:06a\n"
            "a        c  \u2500\u2518       6 12-31-99  11:59p\n"
            "OLD      RAR\u25c4\u2555    1670 02-03-01   4:05a 4 files, 1476 bytes, -13.15% saved\n"
            "readme   txt\u2500\u2524    1350 03-04-21   5:06a\n"
            "a        c  \u2500\u2524       6 12-31-99  11:59p\n"
            "docs        \u2500\u2524       0 06-15-10  12:00p\n"
            "longfile htm\u2500\u2518     120 03-04-21   5:06a\n"
            "Encrypted archive, no members listed\n"
            "SECRET   RAR\u25c4\u2555     558 02-03-01   4:05a\n"
            "Encrypted archive, no members listed\n");
  EXPECT_EQ(Run({"/NH", "/NF", "/NEC", "/U", "NEW.RAR"}).out,
            "NEW      RAR      2064 02-03-01   4:05a\n");
}

// FILES.BBS descriptions stand after the 4DOS and Norton ones in the chain: a 4DOS line for
// the same entry wins, and a FILES.BBS line without text lets the picture speak.
TEST_F(InspectTest, FilesBbsDescriptions) {
  fx.File("W/README.TXT", 5, "2001-02-03 04:05");
  fx.File("W/NOTES.DOC", 3, "2001-02-03 04:05");
  // The lines cover a heading, a download counter, a continuation, a size and date before the
  // text, a repeated name in other case, an entry without text and a file that does not exist.
  fx.File("W/files.bbs", 0, "2001-02-03 04:05",
          "=== Area 1: Games ===\r\n"
          "README.TXT  [02] Read this first\r\n"
          "            | and its second line\r\n"
          "GAMES.ZIP   2731 11-02-93  Games of the year\r\n"
          "notes.doc   Meeting notes\r\n"
          "NOTES.DOC   A later line that must not win\r\n"
          "PIC.GIF     [10]\r\n"
          "GONE.ZIP    Not in the directory\r\n");
  fx.Touch("W", "2001-02-03 04:05");
  std::vector<std::string> some = {"README.TXT", "AND",     "NOTES.DOC", "AND",      "GAMES.ZIP",
                                   "AND",        "PIC.GIF", "AND",       "FILES.BBS"};
  // The shared switches go in front and the file names behind whatever a case passes. The drive
  // mapping is set after the case's own environment, so a case cannot replace it.
  auto run = [&](std::vector<std::string> args,
                 const std::map<std::string, std::string>& env = {}) {
    args.insert(args.begin(), {"/NH", "/NF", "/NEC"});
    args.insert(args.end(), some.begin(), some.end());
    std::map<std::string, std::string> all = env;
    all["VLS_DRIVE_D"] = fx.root();
    return RunVls(args, fx.root() + "/W", all).out;
  };
  // In the order of the host names; the 4DOS file describes GAMES.ZIP and PIC.GIF.
  const std::string games = "GAMES    ZIP      2731 02-03-01   4:05a";
  const std::string notes = "NOTES    DOC         3 02-03-01   4:05a";
  const std::string pic = "PIC      GIF        87 02-03-01   4:05a";
  const std::string readme = "README   TXT         5 02-03-01   4:05a";
  const std::string list = "FILES    BBS       261 02-03-01   4:05a";
  // Six counts the lines that begin with a file name, including the repeated NOTES.DOC, the
  // textless PIC.GIF and the absent GONE.ZIP; the heading and the continuation are left out.
  const std::string count = " Contains 6 file descriptions\n";
  EXPECT_EQ(run({}), games + " The games\n" + notes + " Meeting notes\n" + pic + " A picture\n" +
                         readme + " Read this first\n" + list + count);
  // The counter, size and date are stripped from the texts, and the first of the two NOTES.DOC
  // lines wins.
  const std::string withoutFourDos = games + " Games of the year\n" + notes + " Meeting notes\n" +
                                     pic + " 37x21 2 colors, GIF v89a\n" + readme +
                                     " Read this first\n" + list + count;
  EXPECT_EQ(run({"/N4D"}), withoutFourDos);
  // Without FILES.BBS as a source, the list itself also loses its count of descriptions.
  EXPECT_EQ(run({"/NBB"}), games + " The games\n" + notes + "\n" + pic + " A picture\n" + readme +
                               "\n" + list + "\n");
  // VLSCMD supplies /NBB as a default switch, and /-NBB on the command line takes it back.
  EXPECT_EQ(run({"/N4D", "/-NBB"}, {{"VLSCMD", "/NBB"}}), withoutFourDos);
  EXPECT_EQ(run({"/NC"}), games + "\n" + notes + "\n" + pic + "\n" + readme + "\n" + list + "\n");

  // A list past 16 MiB is not read, and nothing says so.
  std::ofstream(fx.root() + "/W/files.bbs") << "README.TXT Read this first\n"
                                            << std::string(16 * 1024 * 1024, '\n');
  fx.Touch("W/files.bbs", "2001-02-03 04:05");
  // The file is 27 bytes of text plus 16,777,216 line breaks, 16,777,243 in all. Its first line
  // would describe README.TXT, so the empty comment there shows that the list was not read.
  EXPECT_EQ(run({"/N4D"}), games + "\n" + notes + "\n" + pic + " 37x21 2 colors, GIF v89a\n" +
                               readme + "\nFILES    BBS  16777243 02-03-01   4:05a\n");
}

// Every folder of a tree is asked for its description files as it is listed.
TEST(Descriptions, EveryFolderOfATreeHasItsOwn) {
  Fixture fx;
  const char* when = "2001-02-03 04:05";
  // Parents stand before their children. The last entry is a directory that bears the name of a
  // description file.
  for (const char* dir : {"T", "T/A", "T/B", "T/C", "T/C/DESCRIPT.ION"}) fx.Dir(dir, when);
  fx.File("T/A/X.TXT", 1, when);
  fx.File("T/A/descript.ion", 0, when, "x.txt Told by 4DOS\r\n");
  fx.File("T/B/Y.TXT", 2, when);
  fx.File("T/B/FILES.BBS", 0, when, "Y.TXT  Told by the BBS list\r\n");
  // A folder of that name holds no descriptions.
  fx.File("T/C/Z.TXT", 3, when);
  // Runs after the last file is created, since each new entry renews the time of the folder that
  // holds it.
  for (const char* dir : {"T/A", "T/B", "T/C/DESCRIPT.ION", "T/C", "T"}) fx.Touch(dir, when);
  Result r = RunVls({"/S", "/NH", "/NF", "/NEC"}, fx.root() + "/T");
  // Printed once for each of the five folders; with /NH and /NF these two lines are all that
  // separates one folder's listing from the next.
  const std::string dots =
      ".            <DIR>     02-03-01   4:05a\n"
      "..           <DIR>     02-03-01   4:05a\n";
  EXPECT_EQ(r.out, dots +
                       "A            <DIR>     02-03-01   4:05a\n"
                       "B            <DIR>     02-03-01   4:05a\n"
                       "C            <DIR>     02-03-01   4:05a\n" +
                       dots +
                       "X        TXT         1 02-03-01   4:05a Told by 4DOS\n"
                       "DESCRIPT ION        20 02-03-01   4:05a Contains 1 file description\n" +
                       dots +
                       "FILES    BBS        29 02-03-01   4:05a Contains 1 file description\n"
                       "Y        TXT         2 02-03-01   4:05a Told by the BBS list\n" +
                       dots +
                       "DESCRIPT ION <DIR>     02-03-01   4:05a\n"
                       "Z        TXT         3 02-03-01   4:05a\n" +
                       dots);
}

}  // namespace
}  // namespace vls_e2e
