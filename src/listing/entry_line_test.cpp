/*
 * Checks entry lines character for character. The date and size helpers are called directly, while
 * the line tests pass entries to an EntryLineWriter and read back what its console captured. The
 * order of calls matters there, because blank lines, joining glyphs and line ends depend on the
 * entries written before. The last two tests compare MakePlainLine with the writer and check which
 * settings make PlainLines refuse.
 */
#include "listing/entry_line.h"

#include <gtest/gtest.h>

namespace vls {
namespace {

// Packs a date and time the DOS way, with the seconds left at 0. 1991-12-31 13:05 gives the date
// 11 << 9 | 12 << 5 | 31 = 0x179F and the time 13 << 11 | 5 << 5 = 0x68A0. The year has seven
// bits, so 1980 to 2107 is the range that fits.
uint32_t Stamp(int year, int month, int day, int hour, int minute) {
  uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  uint32_t time = static_cast<uint32_t>((hour << 11) | (minute << 5));
  return (date << 16) | time;
}

TEST(EntryLineTest, DateAndTimeForms) {
  CountrySettings us;
  EXPECT_EQ(DateTimeText(Stamp(1991, 12, 31, 13, 5), us, false), "12-31-91   1:05p");
  EXPECT_EQ(DateTimeText(Stamp(1991, 12, 31, 13, 5), us, true), "12-31-91  13:05 ");
  // On the 12-hour clock hour 0 is shown as 12 with "a" and hour 12 as 12 with "p"; the 24-hour
  // form puts a blank in the letter's place, so both are 16 characters.
  EXPECT_EQ(DateTimeText(Stamp(1991, 1, 1, 0, 30), us, false), "01-01-91  12:30a");
  EXPECT_EQ(DateTimeText(Stamp(1991, 1, 1, 0, 30), us, true), "01-01-91   0:30 ");
  EXPECT_EQ(DateTimeText(Stamp(1991, 1, 1, 12, 5), us, false), "01-01-91  12:05p");
  EXPECT_EQ(DateTimeText(Stamp(2000, 2, 29, 12, 5), us, false), "02-29-00  12:05p");
  EXPECT_EQ(DateTimeText(0, us, false), std::string(16, ' '));
  CountrySettings dmy = us;
  dmy.dateOrder = 1;
  EXPECT_EQ(DateTimeText(Stamp(1991, 12, 31, 13, 5), dmy, true), "31-12-91  13:05 ");
  dmy.dateOrder = 7;  // unknown orders print month first
  EXPECT_EQ(DateTimeText(Stamp(1991, 12, 31, 13, 5), dmy, true), "12-31-91  13:05 ");
}

TEST(EntryLineTest, CompactSizesRoundUp) {
  EXPECT_EQ(CompactSize(0), "  0K");
  EXPECT_EQ(CompactSize(1), "  1K");
  EXPECT_EQ(CompactSize(999 * 1024), "999K");
  // One byte over 999K rounds up to 1000K, which no longer fits three digits, so the size moves on
  // to megabytes.
  EXPECT_EQ(CompactSize(999 * 1024 + 1), "  1M");
  EXPECT_EQ(CompactSize(1500000), "  2M");
  // Megabytes run past three digits: 5,000,000,000 / 1,048,576 is 4768.4, shown as 4769M in five
  // characters. The next size, about 47,684M, is shown in gigabytes.
  EXPECT_EQ(CompactSize(5000000000LL), "4769M");
  EXPECT_EQ(CompactSize(50000000000LL), " 47G");
  EXPECT_EQ(ClusterRounded(1, 2048), 2048);
  EXPECT_EQ(ClusterRounded(0, 2048), 0);
}

// Writes entries into a captured console and returns what came out.
class WriterTest : public ::testing::Test {
 protected:
  std::string Written() {
    console.Flush();
    return console.captured();
  }
  platform::Console::Options Options() {
    platform::Console::Options o;
    o.fd = -1;
    return o;
  }
  // The context holds references to the members above it and the writer one to the context, so
  // this order of declaration must stay: members are built from top to bottom. A test can still
  // change `settings` after the writer exists.
  platform::Console console{Options()};
  Settings settings;
  CountrySettings country;
  Language language;
  DriveGeometry geometry;
  DirCounters counters;
  int lines = 0;
  ListingContext context{console,  settings,           country, language, geometry,
                         counters, [this] { ++lines; }};
  EntryLineWriter writer{context};
};

TEST_F(WriterTest, OneColumnWithAnArchiveAndItsMembers) {
  writer.StartDirectory("C:\\");
  uint32_t t = Stamp(1991, 12, 31, 13, 5);
  writer.FormatEntryLine("GAMES.ZIP", 5608, t, 'X', false, std::string(50, 'c'));
  writer.FormatEntryLine("LONGFILENAME.HTML", 10, t, 'z', false, "");
  writer.FormatEntryLine("DIR\\LAST.TXT", 20, t, 'z', true, "");
  // The name takes 8 + 1 + 3 characters, the glyphs 2, the size 8, a blank 1 and the date 16,
  // which makes 39. The 50-character comment is cut to 40, so the line ends at 79.
  std::string line1 = "GAMES    ZIP\u25c4\u2555    5608 12-31-91   1:05p" + std::string(40, 'c');
  EXPECT_EQ(Written(), line1 +
                           "\n"
                           "longfile htm\u2500\u2524      10 12-31-91   1:05p\n"
                           "last     txt\u2500\u2518      20 12-31-91   1:05p\n");
  EXPECT_EQ(counters.entriesListed, 3);
  // The members count as entries, but their 10 and 20 bytes are not added to the archive's 5608.
  EXPECT_EQ(counters.bytesListed, 5608);
  EXPECT_EQ(lines, 3);
}

// An archive starts on a fresh line after an empty one, so FILE1 is left without a right-hand
// neighbour. The members then fill right, left, right, and another empty line parts them from
// FILE2.
TEST_F(WriterTest, TwoColumnsJoinMembersThroughTheMiddle) {
  writer.StartDirectory("C:\\");
  settings.entriesPerLine = 2;
  settings.noFileStats = true;
  writer.FormatEntryLine("FILE1", 1, 0, ' ', false, "");
  writer.FormatEntryLine("A.ZIP", 1, 0, 'X', false, "");
  writer.FormatEntryLine("M1", 1, 0, 'z', false, "");
  writer.FormatEntryLine("M2", 1, 0, 'z', false, "");
  writer.FormatEntryLine("M3", 1, 0, 'z', true, "");
  writer.FormatEntryLine("FILE2", 1, 0, ' ', false, "");
  // FILE2 stands alone in the left column, and its line stays open until this call.
  writer.FinishTwoColumnLine();
  EXPECT_EQ(Written(),
            "FILE1        \n"
            "\n"
            "A        ZIP\u25c4\u252c\u2500m1          \n"
            "m2          \u2500\u2534\u2500m3          \n"
            "\n"
            "FILE2        \n");
}

TEST_F(WriterTest, TwoColumnsWithPlainCharactersAndASingleMember) {
  writer.StartDirectory("C:\\");
  settings.entriesPerLine = 2;
  settings.noFileStats = true;
  settings.textLinesOnly = true;
  writer.FormatEntryLine("A.ZIP", 1, 0, 'X', false, "");
  // An only member gets a straight "--" because nothing below has to be joined, while M1 gets "+-"
  // since M2 follows. M2 ends in the left column, and as the last member it closes its line
  // without FinishTwoColumnLine.
  writer.FormatEntryLine("ONLY", 1, 0, 'z', true, "");
  writer.FormatEntryLine("B.ZIP", 1, 0, 'X', false, "");
  writer.FormatEntryLine("M1", 1, 0, 'z', false, "");
  writer.FormatEntryLine("M2", 1, 0, 'z', true, "");
  EXPECT_EQ(Written(),
            "\n"
            "A        ZIP<--only        \n"
            "\n"
            "B        ZIP<+-m1          \n"
            "m2          -+\n");
}

TEST_F(WriterTest, MultiColumnFillersRunFromTheArchiveToItsLastMember) {
  writer.StartDirectory("C:\\");
  settings.entriesPerLine = 4;
  writer.FormatEntryLine("A.ZIP", 12 * 1024, 0, 'X', false, "");
  writer.FormatEntryLine("M1", 1, 0, 'z', false, "");
  writer.FormatEntryLine("M2", 1, 0, 'z', true, "");
  // The fourth entry fills the row and ends it. It has two blanks after its size field where the
  // others have three characters, so the row is 79 characters long and not 80. NEXT leaves its own
  // row open.
  writer.FormatEntryLine("SUB", -1, 0, ' ', false, "");
  writer.FormatEntryLine("NEXT", 1, 0, ' ', false, "");
  EXPECT_EQ(Written(),
            "A        ZIP  12K\u2550\u2550\u25ba"
            "m1             1K\u2500\u2500\u25ba"
            "m2             1K   "
            "SUB           <D>  \n"
            "NEXT           1K   ");
}

TEST_F(WriterTest, BareNamesAndLeftJustifiedNames) {
  settings.barePathNames = settings.leftJustifyNames = settings.noFileStats = true;
  settings.lowerCaseFileNames = true;
  writer.StartDirectory("C:\\WORK\\");
  writer.FormatEntryLine("README.TXT", 1, 0, ' ', false, "");
  // The lower-case setting reaches the directory prefix as well, and the ten characters of the
  // name are padded to twelve.
  EXPECT_EQ(Written(), "c:\\work\\readme.txt  \n");
}

// Lines made ahead on other threads are the lines the writer writes for the same entries,
// in every form a plain line takes: directories, dot names, long and short parts, code page
// 437 bytes in both output forms, sizes of every width, both clocks and each date order.
TEST(MadeLineTest, AMadeLineIsTheLineTheWriterWrites) {
  struct Entry {
    std::string name;
    int64_t size;
    uint32_t time;
  };
  // The sizes include eight, nine and twelve digits, to reach the field's width and go past it.
  // The names cover parts longer than 8 and 3, several dots, a trailing dot, and a colon or
  // backslash inside the name.
  const std::vector<Entry> entries = {
      {"README.TXT", 1234, Stamp(1991, 12, 31, 13, 5)},
      {"GAMES", -1, Stamp(1994, 6, 1, 0, 30)},
      {".", -1, Stamp(2001, 2, 3, 4, 5)},
      {"..", -1, 0},
      {"NOEXT", 0, Stamp(2107, 12, 31, 23, 59)},
      {"A.B", 99999999, Stamp(1980, 1, 1, 12, 0)},
      {"\x80\x9A\xE1.\xDB\xB0", 123456789012, Stamp(1999, 9, 9, 9, 9)},
      {"ABCDEFGH.IJK", 7, 0},
      {"X", 100000000, Stamp(2000, 2, 29, 0, 0)},
      {"ABCDEFGHI.JKL", 10, Stamp(1985, 5, 5, 5, 5)},
      {"AB.CDEF", 9, Stamp(1985, 5, 5, 17, 5)},
      {"ABCDEFGHI.J", 12, Stamp(1985, 5, 5, 17, 5)},
      {"ABCDEFGHIJ", 123, Stamp(1985, 5, 5, 17, 5)},
      {"ABCDEFG.H.I", 1234, Stamp(1985, 5, 5, 17, 5)},
      {"A.B.C", 10000000, Stamp(1985, 5, 5, 12, 59)},
      {"AB.", 1, Stamp(1985, 5, 5, 11, 59)},
      {"C:AB.TXT", 5, Stamp(1985, 5, 5, 0, 0)},
      {"D\\E.F", 5, Stamp(1985, 5, 5, 0, 0)},
      {"~1.~", -1, Stamp(1985, 5, 5, 0, 0)},
      {"\x80\x9A.\xE1", 5, Stamp(1985, 5, 5, 0, 0)},
  };
  for (bool raw : {false, true}) {
    for (bool use24 : {false, true}) {
      for (int order : {0, 1, 2}) {
        platform::Console::Options options;
        options.fd = -1;
        options.rawCodePage = raw;
        platform::Console console(options);
        Settings settings;
        settings.use24HourClock = use24;
        CountrySettings country;
        country.dateOrder = order;
        country.dateSeparator = order == 1 ? '.' : '-';
        Language language;
        DriveGeometry geometry;
        DirCounters counters;
        ListingContext context{console, settings, country, language, geometry, counters, {}};
        EntryLineWriter writer(context);
        PlainLineForm form;
        ASSERT_TRUE(writer.PlainLines(form));
        writer.StartDirectory("C:\\");
        std::string made;
        // Both sides gather all the entries before they are compared, so line ends and the joins
        // between lines are checked too.
        for (const Entry& e : entries) {
          writer.FormatEntryLine(e.name, e.size, e.time, ' ', false, "");
          MakePlainLine(form, e.name, e.size, e.time, made);
        }
        console.Flush();
        EXPECT_EQ(made, console.captured()) << raw << use24 << order;
      }
    }
  }
}

TEST(MadeLineTest, NoLinesAreMadeForFormsBeyondThePlainOne) {
  platform::Console::Options options;
  options.fd = -1;
  platform::Console console(options);
  CountrySettings country;
  Language language;
  DriveGeometry geometry;
  DirCounters counters;
  // Each round changes one setting in a fresh Settings, which shows that it is enough by itself to
  // refuse. The last three concern disk space: the counters then need more from an entry than its
  // size.
  for (auto set : std::vector<void (*)(Settings&)>{
           [](Settings& s) { s.entriesPerLine = 2; },
           [](Settings& s) { s.barePathNames = true; },
           [](Settings& s) { s.leftJustifyNames = true; },
           [](Settings& s) { s.noFileStats = true; },
           [](Settings& s) { s.lowerCaseNames = true; },
           [](Settings& s) { s.lowerCaseFileNames = true; },
           [](Settings& s) { s.actualSpaceFiles = true; },
           [](Settings& s) { s.actualSpaceTotals = true; },
           [](Settings& s) { s.fullFooter = true; },
       }) {
    Settings settings;
    set(settings);
    ListingContext context{console, settings, country, language, geometry, counters, {}};
    EntryLineWriter writer(context);
    PlainLineForm form;
    EXPECT_FALSE(writer.PlainLines(form));
  }
}

}  // namespace
}  // namespace vls
