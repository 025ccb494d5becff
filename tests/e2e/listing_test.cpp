// The built program on small fixture directories, compared line for line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "e2e/harness.h"

namespace vls_e2e {
namespace {

// D:\WORK with three files and a subdirectory, all with fixed dates.
class ListingTest : public ::testing::Test {
 protected:
  // Rebuilt for each test, so a test may add files without affecting another. The times sit on the
  // edges of the 12-hour clock: 00:30 must print as 12:30a and 12:05 as 12:05p.
  void SetUp() override {
    fx.Dir("WORK", "1991-06-01 09:00");
    fx.File("WORK/README.TXT", 1234, "1991-12-31 13:05");
    fx.File("WORK/GAME.EXE", 123456, "1992-01-02 00:30");
    fx.File("WORK/ZERO", 0, "2000-02-29 12:05");
    fx.Dir("WORK/SUB", "1993-03-04 05:06");
    // Creating the entries above moved the directory's own modification time, so it is set again
    // last; the "." and ".." rows both print it.
    fx.Touch("WORK", "1991-06-01 09:00");
    work = fx.root() + "/WORK";
  }
  Result Run(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) {
    // Maps drive D to the fixture's root, replacing any value the caller put in its copy of the
    // map; this is why WORK appears as D:\WORK in the expected text.
    env["VLS_DRIVE_D"] = fx.root();
    return RunVls(args, work, env);
  }
  // Compares through OutputMatches because {FREE} and {NUM} hold the place of figures that depend
  // on the host's disk; everything else must match as written. The exit code is checked even when
  // the text differs, since both checks are non-fatal.
  void Expect(const std::vector<std::string>& args, const std::string& expected, int code = 0,
              std::map<std::string, std::string> env = {}) {
    Result r = Run(args, env);
    EXPECT_TRUE(OutputMatches(expected, r.out)) << "expected:\n"
                                                << expected << "actual:\n"
                                                << r.out;
    EXPECT_EQ(r.code, code);
  }
  Fixture fx;
  std::string work;
};

// The count takes in ".", ".." and SUB as well as the three files, which gives 6; the bytes are
// 1234 + 123456 + 0 = 124,690. Rows come in name order, not in the order SetUp created them.
TEST_F(ListingTest, OneColumnWithHeaderAndFooter) {
  Expect({}, TitleLine() +
                 "\n"
                 " Volume in drive D has no label\n"
                 " Directory of  D:\\WORK\\*.* \n"
                 "\n"
                 ".            <DIR>     06-01-91   9:00a\n"
                 "..           <DIR>     06-01-91   9:00a\n"
                 "GAME     EXE    123456 01-02-92  12:30a\n"
                 "README   TXT      1234 12-31-91   1:05p\n"
                 "SUB          <DIR>     03-04-93   5:06a\n"
                 "ZERO                 0 02-29-00  12:05p\n"
                 "        6 File(s)    124,690 bytes\n"
                 "{FREE} bytes free\n");
}

TEST_F(ListingTest, ColumnModes) {
  Expect({"/2", "/NH", "/NF"},
         ".            <DIR>    06-01-91   9:00a   ..           <DIR>    06-01-91   9:00a\n"
         "GAME     EXE   123456 01-02-92  12:30a   README   TXT     1234 12-31-91   1:05p\n"
         "SUB          <DIR>    03-04-93   5:06a   ZERO                0 02-29-00  12:05p\n");
  // An even number of entries leaves the last row open; the footer starts on a line of its own.
  Expect({"/2", "/NH"},
         ".            <DIR>    06-01-91   9:00a   ..           <DIR>    06-01-91   9:00a\n"
         "GAME     EXE   123456 01-02-92  12:30a   README   TXT     1234 12-31-91   1:05p\n"
         "SUB          <DIR>    03-04-93   5:06a   ZERO                0 02-29-00  12:05p\n"
         "        6 File(s)    124,690 bytes\n"
         "{FREE} bytes free\n");
  // Four columns leave no room for dates, and sizes are rounded up to whole K: 123456 / 1024 is
  // about 120.6 and prints as 121K, 1234 gives 2K, and an empty file stays at 0K.
  Expect({"/4", "/NH", "/NF"},
         ".             <D>   ..            <D>   GAME     EXE 121K   README   TXT   2K  \n"
         "SUB           <D>   ZERO           0K   \n");
  // With /T the line between columns is a plain "|"; the next case leaves /T out and gets a block
  // character instead.
  Expect({"/3", "/VL", "/T", "/NH", "/NF"},
         ".            <DIR>|       ..           <DIR>|       GAME     EXE  121K|       \n"
         "README   TXT    2K|       SUB          <DIR>|       ZERO            0K|       \n");
  Expect({"/3", "/VL", "/NH", "/NF", "*.TXT"}, "README   TXT    2K\u258c       \n");
  // At five columns only names remain, so SUB no longer shows that it is a directory. Six entries
  // leave one over for a second row.
  Expect({"/5", "/NH", "/NF"},
         ".               ..              GAME     EXE    README   TXT    SUB            \n"
         "ZERO            \n");
}

TEST_F(ListingTest, FooterVariants) {
  Expect({"/NH", "/JFS", "*.TXT"},
         "README   TXT      1234 12-31-91   1:05p\n"
         // The free figure widens the field it stands in, so a blank still parts it from the
         // count.
         "{NUM} File(s) {FREE} bytes free\n");
  // /NF removes the count and free space but not the transfer line. The times are not exact
  // fractions of each other: 17.15 / 2 is 8.575, yet 8.56 is expected for 2400, so don't derive
  // one figure from another.
  Expect({"/NH", "/TT", "/NF", "*.EXE"},
         "GAME     EXE    123456 01-02-92  12:30a\n"
         "Estimated transfer time> 1200: 17.15 mins, 2400: 8.56 mins, 9600: 2.15 mins\n");
  // When nothing matches, the zero times still come first, "File not found" replaces the count and
  // free lines, and the exit code stays 0.
  Expect({"/NH", "/TT", "*.XYZ"},
         "Estimated transfer time> 1200: 0.00 mins, 2400: 0.00 mins, 9600: 0.00 mins\n"
         "File not found\n");
  Expect({"/NH", "/FF", "*.XYZ"}, "File not found\n");
  // The space a file takes on disk and the percentages depend on the host's file system, so only
  // the 1,234 bytes of the file itself are fixed here.
  Expect({"/NH", "/FF", "*.TXT"},
         "README   TXT      1234 12-31-91   1:05p\n"
         "        1 File(s)      1,234 bytes ({NUM} bytes of disk)\n"
         "{FREE} bytes free on disk ({NUM}%)\n"
         "{NUM} bytes used on disk ({NUM}%)\n");
}

TEST_F(ListingTest, FrenchFromTheLocaleAndFromFr) {
  const std::string body =
      " Volume dans le lecteur D a pas d'\u00e9tiquette\n"
      " R\u00e9pertoire du  D:\\WORK\\*.TXT \n"
      "\n"
      "README   TXT      1234 31.12.91  13:05 \n"
      "      1 Fischier(s)    1 234 bytes\n"
      "{FREE} bytes libre\n";
  // A French locale changes both the words and the forms: day first with dots, a 24-hour time
  // followed by a blank, and a blank between thousands.
  Expect({"*.TXT"}, TitleLine(true) + "\n" + body, 0, {{"LANG", "fr_FR.UTF-8"}});
  // /FR changes the language, not the country's forms.
  Expect({"/FR", "/NH", "*.TXT"},
         "README   TXT      1234 12-31-91   1:05p\n"
         "      1 Fischier(s)    1,234 bytes\n"
         "{FREE} bytes libre\n");
  // /Y puts the year first but keeps the separators of the German locale, here taken from LC_ALL:
  // 91.12.31 and 13.05.
  Expect({"/NH", "/NF", "/Y", "*.TXT"}, "README   TXT      1234 91.12.31  13.05 \n", 0,
         {{"LC_ALL", "de_DE.UTF-8"}});
}

TEST_F(ListingTest, ValidationMessages) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    int code;
  };
  // These texts are compared exactly, without placeholders, so nothing may be listed before or
  // after a message. Two of the cases end with code 0 although they print only a message. Drive A:
  // gets a second line about the disk and door that Q: does not.
  const Case cases[] = {
      {{"/7"}, "VLS Error - can't display more than 6 files in 80-column mode\n", 1},
      {{"/GT1000", "/LT10"},
       "\"Bigger than\" number larger than \"Smaller than\"; no files will match.\n",
       0},
      {{"/TT", "/2"}, "Transfer time can only be displayed in one-column listings.\n", 0},
      {{"/B", "/2"},
       "VLS error: Can't give full pathnames (/B) with more than one file per line\n",
       1},
      {{"/XYZ"}, "VLS error: Unknown parameter - XYZ\n", 1},
      {{"/NH", "*.EXE", "AND"},
       "\nMistake: Last conjunction (but or and) given without a filespec after it.\n",
       1},
      {{"/NH", "*.EXE", "*.COM"},
       "\nError: File specifications like *.COM must be separations by ANDs or BUTs.\n",
       1},
      {{"/NH", "Q:"}, "Error reading drive.  Canceling directory.\n", 1},
      {{"/NH", "A:"},
       "Error reading drive.  Canceling directory.\n"
       "Verify there's a disk in the drive, and that the drive door is closed.\n",
       1},
  };
  for (const auto& c : cases) {
    Result r = Run(c.args);
    EXPECT_EQ(r.out, c.out) << c.args[0];
    EXPECT_EQ(r.code, c.code) << c.args[0];
  }
  // The limit of six files belongs to 80 columns; with COLUMNS at 100 the same /7 is accepted.
  Result wide = Run({"/7", "/NH", "/NF", "*.TXT"}, {{"COLUMNS", "100"}});
  EXPECT_EQ(wide.code, 0);
}

TEST_F(ListingTest, VlscmdDefaultsAndCancelWords) {
  // /3 on the command line overrides the /2 from VLSCMD, while /NH, /NF and the README
  // specification still apply. The run of blanks between the words must not produce an empty word.
  Expect({"/3"}, "README   TXT    2K        \n", 0, {{"VLSCMD", "/NH /NF   /2 README"}});
  // /-NF cancels the /NF set in VLSCMD, so the footer returns; /NH was not cancelled and the
  // header stays away.
  Result r = Run({"/-NF", "/1"}, {{"VLSCMD", "  /NH    /NF *.TXT"}});
  EXPECT_TRUE(
      OutputMatches("README   TXT      1234 12-31-91   1:05p\n"
                    "        1 File(s)      1,234 bytes\n"
                    "{FREE} bytes free\n",
                    r.out))
      << r.out;
  // /I makes the program disregard VLSCMD; otherwise /XYZ would end the run as an unknown
  // parameter.
  Result ignored = Run({"/I", "/NH", "/NF", "*.EXE"}, {{"VLSCMD", "/XYZ"}});
  EXPECT_EQ(ignored.out, "GAME     EXE    123456 01-02-92  12:30a\n");
}

TEST_F(ListingTest, DosPathsResolveAgainstTheCurrentDirectories) {
  fx.Dir("OTHER", "1990-01-01 00:00");
  fx.File("OTHER/NOTE.TXT", 5, "1990-01-02 03:04");
  fx.Touch("OTHER", "1990-01-01 00:00");
  const std::string note = "NOTE     TXT         5 01-02-90   3:04a\n";
  // The header shows the resolved path, not the ".." that was typed. /NT and /NV drop the title
  // and volume lines, leaving the blank line first.
  Expect({"/NF", "/NT", "/NV", "..\\OTHER\\*.TXT"},
         "\n Directory of  D:\\OTHER\\*.TXT \n\n" + note);
  Expect({"/NH", "/NF", "D:..\\OTHER"},
         ".            <DIR>     01-01-90  12:00a\n"
         "..           <DIR>     01-01-90  12:00a\n" +
             note);
  // The root has no "." or ".." rows, so once WORK is excluded only OTHER is left.
  Expect({"/NH", "/NF", "\\", "BUT", "NOT", "WORK"}, "OTHER        <DIR>     01-01-90  12:00a\n");
  // SUB names an existing directory, so its contents are listed. READ and README.T below name
  // nothing that exists and match as beginnings of the name and of the extension.
  Expect({"/NH", "/NF", "SUB"},
         ".            <DIR>     03-04-93   5:06a\n"
         "..           <DIR>     03-04-93   5:06a\n");
  Expect({"/NH", "/NF", "READ"}, "README   TXT      1234 12-31-91   1:05p\n");
  Expect({"/NH", "/NF", "README.T"}, "README   TXT      1234 12-31-91   1:05p\n");
  // /B lists files only, without header or footer, and pads each name to 12 characters after the
  // path: GAME.EXE is followed by four blanks, README.TXT by two.
  Expect({"/B"}, "D:\\WORK\\GAME.EXE    \nD:\\WORK\\README.TXT  \nD:\\WORK\\ZERO        \n");
}

TEST_F(ListingTest, HostNamesBecomeDosNamesThatCanBeGivenBack) {
  // A name too long for DOS keeps its first six characters plus ~1, and three characters of its
  // extension.
  fx.File("WORK/CMakeLists.txt", 7, "2001-01-01 01:01");
  fx.File("WORK/notes.longext", 8, "2001-01-01 01:01");
  // Each of the two odd bytes becomes an underscore. BAD__ would fit in eight characters, yet it
  // gets ~1 because the name was altered.
  fx.File(std::string("WORK/bad\x01\xff"), 9, "2001-01-01 01:01");
  Expect({"/NH", "/NF", "CMAKEL~1.TXT"}, "CMAKEL~1 TXT         7 01-01-01   1:01a\n");
  Expect({"/NH", "/NF", "NOTES~1.LON"}, "NOTES~1  LON         8 01-01-01   1:01a\n");
  // Bytes DOS does not allow in a name, a control byte among them, never reach the terminal.
  Expect({"/NH", "/NF", "BAD*"}, "BAD__~1              9 01-01-01   1:01a\n");
}

TEST_F(ListingTest, PlatformRules) {
  // 64-bit sizes: a sparse 5 GB file shows its size and counts in the total.
  fx.File("WORK/BIG.DAT", 0, "2010-10-10 10:10");
  ASSERT_EQ(truncate((fx.root() + "/WORK/BIG.DAT").c_str(), 5000000000LL), 0);
  // Changing the length also changed the modification time, so the date is set again.
  fx.Touch("WORK/BIG.DAT", "2010-10-10 10:10");
  // DOS dates begin in 1980; an earlier file is shown with the first date there is, 01-01-80.
  fx.File("WORK/OLD.TXT", 1, "1970-01-02 00:00");
  // Opening a FIFO for reading normally blocks until something writes to it, so a program that
  // opened this one would hang the test.
  ASSERT_EQ(mkfifo((fx.root() + "/WORK/PIPE.ZIP").c_str(), 0644), 0);
  fx.Touch("WORK/PIPE.ZIP", "2011-11-11 11:11");
  Expect({"/NH", "BIG.DAT", "AND", "OLD.TXT", "AND", "PIPE.ZIP"},
         "BIG      DAT  5000000000 10-10-10  10:10a\n"
         "OLD      TXT         1 01-01-80  12:00a\n"
         // A FIFO named like an archive is listed but never opened: it cannot be, as a
         // missing file cannot, once for the summary and once for the members.
         "Cannot open file D:\\WORK\\PIPE.ZIP\n"
         "PIPE     ZIP\u25c4\u2555       0 11-11-11  11:11a\n"
         "Cannot open file D:\\WORK\\PIPE.ZIP\n"
         "     3 File(s) 5,000,000,001 bytes\n"
         "{FREE} bytes free\n");
  // The size must be compared in 64 bits: cut to 32, 5,000,000,000 would become 705,032,704 and
  // fail the filter.
  Expect({"/NH", "/NF", "/NCF", "/GT4000000000"}, "BIG      DAT  5000000000 10-10-10  10:10a\n");
}

TEST_F(ListingTest, ErasedEntriesNeedADiskOfTheirOwn) {
  // The message comes between the rows and the footer and does not stop the run: the code is still
  // 0.
  Expect({"/NH", "/E", "*.TXT"},
         "README   TXT      1234 12-31-91   1:05p\n"
         "Can't find erased files on this type of disk\n"
         "        1 File(s)      1,234 bytes\n"
         "{FREE} bytes free\n");
}

TEST_F(ListingTest, OutputAlwaysEndsWithALineEnd) {
  // One entry leaves a three-column row unfinished, and with /NF no footer follows to close it.
  Result r = Run({"/3", "/NH", "/NF", "*.TXT"});
  EXPECT_EQ(r.out, "README   TXT    2K        \n");
}

TEST(PipeTest, AClosedPipeEndsTheRunQuietly) {
  Fixture fx;
  // At 40 bytes a row this makes about 120,000 bytes, more than the 64 KiB a Linux pipe holds by
  // default, so the program is still writing when head exits.
  for (int i = 0; i < 3000; ++i) fx.File("F" + std::to_string(i), 1, "2000-01-01 00:00");
  // PIPESTATUS belongs to bash, while popen starts sh, hence the bash -c around it. Element 0 is
  // the program's own status, not head's. The command stands in single quotes, so it must contain
  // none itself.
  std::string cmd = std::string("cd ") + fx.root() + " && VLS_DRIVE_D=" + fx.root() + " " +
                    VLS_BINARY + " | head -1 >/dev/null; echo ${PIPESTATUS[0]}";
  FILE* p = popen(("bash -c '" + cmd + "' 2>&1").c_str(), "r");
  char buf[256] = {};
  std::string out;
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  // Death by SIGPIPE would show as 141 (128 + 13). Since stderr is captured too, an error message
  // would also break the match.
  EXPECT_EQ(out, "1\n");
}

}  // namespace
}  // namespace vls_e2e
