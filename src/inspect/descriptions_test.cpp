/*
 * Puts three description tables, FourDosTable, NortonTable and FilesBbsTable, through fixture
 * files and hand-made text. Fixtures go through LoadFixture, which wraps the bytes in a
 * MemoryFile, loads a table and returns it for lookups; smaller cases pass a string to Parse, or
 * wrap it with TextFile to reach the size and read checks in Load. A description is expected with
 * a blank in front and 40 characters at most, that blank included, and an unknown name gives an
 * empty string. Several tests reuse one table, so they also check that new content, or a refused
 * load, replaces what stood there before.
 */
#include "inspect/descriptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixtures/content/fixture_file.h"

namespace vls::inspect {
namespace {

using platform::MemoryFile;
using testing::ContentFixtureBytes;

MemoryFile TextFile(const std::string& text) { return MemoryFile(text.data(), text.size()); }

// Loads a description fixture into a table of either kind, expecting it to load.
template <typename Table>
Table LoadFixture(const std::string& name) {
  std::vector<uint8_t> bytes = ContentFixtureBytes(name);
  // EXPECT and not ASSERT, because a fatal assertion needs a function returning void; after a
  // failure the helper still goes on to Load and hands back a table.
  EXPECT_FALSE(bytes.empty()) << name;
  MemoryFile file(bytes);
  Table table;
  EXPECT_EQ(table.Load(file), DescriptionLoad::loaded) << name;
  return table;
}

FourDosTable LoadFourDosFixture(const std::string& name) { return LoadFixture<FourDosTable>(name); }

// The same lines with CR LF and with LF ends (see make_descriptions.py) describe the same.
TEST(FourDosTest, DescribesFixturesWithEitherLineEnd) {
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      // The blanks after the first one belong to the description.
      {"README.TXT", "   Read this first"},
      {"PROGRAM.EXE", " The main program"},
      // The first of two lines for a name wins.
      {"NOTES.DOC", " Meeting notes"},
      // Names in the file are upper-cased; the entry name is compared as given.
      {"readme.txt", ""},
      // A line without a blank has no name.
      {"ORPHANLINE", ""},
      {"LONGLINE.TXT", " A description that goes on, well past t"},
      // The part of the long line after its 93rd character is no line of its own.
      {"SHOUTS.TXT", ""},
      {"AFTER.TXT", " Still found after the long line"},
      {"MISSING.TXT", ""},
  };
  // One case table serves both fixtures, so a carriage return left at the end of a description
  // would fail the CR LF round.
  for (const char* fixture : {"descript_crlf.ion", "descript_lf.ion"}) {
    FourDosTable table = LoadFourDosFixture(fixture);
    for (const Case& c : cases) EXPECT_EQ(table.Description(c.name), c.expected) << c.name;
    // Every line counts: the one without a blank and the empty one too.
    EXPECT_EQ(table.CountComment(), " Contains 8 file descriptions") << fixture;
  }
}

TEST(FourDosTest, LastLineWithoutLineFeed) {
  FourDosTable table = LoadFourDosFixture("descript_no_final_lf.ion");
  // The text after the last line feed still counts as a line, and the lookup below proves that it
  // is parsed like the others.
  EXPECT_EQ(table.lineCount(), 3);
  EXPECT_EQ(table.Description("NOTES.DOC"), " Meeting notes");
}

TEST(FourDosTest, CountComment) {
  FourDosTable table;
  // A table that has parsed nothing gives no comment at all, which differs from a comment with a
  // count of zero.
  EXPECT_EQ(table.CountComment(), "");
  table.Parse("one.txt The only line\r\n");
  EXPECT_EQ(table.CountComment(), " Contains 1 file description");
  // Parse starts afresh: the count goes from 1 to 3, not to 4.
  table.Parse("a x\nb y\nc z\n");
  EXPECT_EQ(table.CountComment(), " Contains 3 file descriptions");
  // A final line feed ends the last line; it does not start another.
  table.Parse("\n\n");
  EXPECT_EQ(table.CountComment(), " Contains 2 file descriptions");
}

TEST(FourDosTest, DescriptionCutToForty) {
  FourDosTable table;
  table.Parse("a.b 123456789012345678901234567890123456789X\n");
  // The blank and 39 digits make 40 characters, so the X, the 41st, is dropped.
  EXPECT_EQ(table.Description("A.B"), " 123456789012345678901234567890123456789");
}

TEST(FourDosTest, LineOfExactlyNinetyThreeCharacters) {
  // The name and blank take 6 characters, which with 87 more makes 93. The CR LF then follows
  // right at the limit and must not be taken for an extra empty line, hence the count of 2 below.
  std::string line = "x.txt " + std::string(87, 'd');
  FourDosTable table;
  table.Parse(line + "\r\ny.txt second\r\n");
  EXPECT_EQ(table.lineCount(), 2);
  EXPECT_EQ(table.Description("Y.TXT"), " second");
}

TEST(FourDosTest, NameOnlyWithTrailingBlank) {
  FourDosTable table;
  table.Parse("bare.txt \r\n");
  // The blank that ends the name is also the first character of the description, so a bare name
  // gives one blank where an unknown name gives nothing.
  EXPECT_EQ(table.Description("BARE.TXT"), " ");
}

TEST(FourDosTest, LoadRefusesEmptyShortAndTooLargeFiles) {
  FourDosTable table;
  MemoryFile empty(std::vector<uint8_t>{});
  EXPECT_EQ(table.Load(empty), DescriptionLoad::absent);
  // Ten bytes against a stated size of 11: a read that falls short must not leave a partly filled
  // table.
  testing::ShortReadFile shortRead(std::vector<uint8_t>(10, 'a'), 11);
  EXPECT_EQ(table.Load(shortRead), DescriptionLoad::absent);
  EXPECT_FALSE(table.loaded());

  // One long line: the largest file taken, and one byte more.
  std::string longest = "huge.txt " + std::string(FourDosTable::kMaxFileSize - 9, 'z');
  MemoryFile largest = TextFile(longest);
  EXPECT_EQ(table.Load(largest), DescriptionLoad::loaded);
  EXPECT_EQ(table.lineCount(), 1);
  // One blank and 39 letters: the cut to 40 holds however long the line is.
  EXPECT_EQ(table.Description("HUGE.TXT"), " " + std::string(39, 'z'));
  MemoryFile tooLarge = TextFile(longest + "z");
  // This table tells a file that is too large from an absent one; the other two tables report
  // absent for both.
  EXPECT_EQ(table.Load(tooLarge), DescriptionLoad::tooLarge);
  EXPECT_FALSE(table.loaded());
  // The name was found a moment ago, so this shows that the refused load also dropped the previous
  // content.
  EXPECT_EQ(table.Description("HUGE.TXT"), "");
}

TEST(FourDosTest, FreeForgetsTheDirectory) {
  FourDosTable table = LoadFourDosFixture("descript_lf.ion");
  // After Free the table answers like one never loaded, with an empty count comment too.
  table.Free();
  EXPECT_EQ(table.Description("PROGRAM.EXE"), "");
  EXPECT_EQ(table.CountComment(), "");
}

NortonTable LoadNortonFixture(const std::string& name) { return LoadFixture<NortonTable>(name); }

TEST(NortonTest, DescribesFixture) {
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"README.TXT", " Read this first"},
      // Case does not matter on either side.
      {"PROGRAM.EXE", " The main program"},
      {"readme.txt", " Read this first"},
      {"NOTES.DOC", " Meeting notes"},
      // A twelve-character name has no 0 after it; the description is cut to 40.
      {"TWELVECH.ARS", " A name that fills all twelve bytes witho"},
      {"MISSING.TXT", ""},
  };
  NortonTable table = LoadNortonFixture("fileinfo.fi");
  for (const Case& c : cases) EXPECT_EQ(table.Description(c.name), c.expected) << c.name;
}

// The last record stops 20 bytes into its description.
TEST(NortonTest, RecordCutShortByTheEndOfTheFile) {
  NortonTable table = LoadNortonFixture("fileinfo_cut.fi");
  // The 20 bytes that are there become the text, and the blank is put in front of them. The record
  // before it must stay readable.
  EXPECT_EQ(table.Description("CUT.TXT"), " Cut short by the end");
  EXPECT_EQ(table.Description("NOTES.DOC"), " Meeting notes");
}

// Builds a Norton file: the signature, a byte of 1, the count with its low byte first, zeros up to
// 137 bytes, then the records. A count of 300 is stored as 0x2C, 0x01. The count is not checked
// against the records, so a test can claim more or fewer than it supplies.
std::string NortonFile(uint16_t count, const std::string& records) {
  std::string header = "PNCI";
  header += '\x01';
  header += static_cast<char>(count & 0xFF);
  header += static_cast<char>(count >> 8);
  header.resize(137, '\0');
  return header + records;
}

TEST(NortonTest, NameCutShortGivesABlank) {
  NortonTable table;
  MemoryFile file = TextFile(NortonFile(1, "AB.TXT"));
  ASSERT_EQ(table.Load(file), DescriptionLoad::loaded);
  // The file ends with the name, so this blank cannot come from it: the table adds it even when no
  // description byte exists.
  EXPECT_EQ(table.Description("AB.TXT"), " ");
}

// The comment needs just the first 7 bytes: 4 of signature, one more, and 2 of count. Cut to 7
// bytes the file still gives its count, cut to 6 it gives nothing. The count is unsigned, so 65535
// is not taken for -1, and the wording stays plural even for 1.
TEST(NortonTest, CountComment) {
  struct Case {
    std::string file;
    const char* expected;
  } cases[] = {
      {NortonFile(0, ""), " Contains no file descriptions"},
      {NortonFile(1, ""), " Contains 1 file descriptions"},
      {NortonFile(65535, ""), " Contains 65535 file descriptions"},
      {NortonFile(3, "").substr(0, 7), " Contains 3 file descriptions"},
      {NortonFile(3, "").substr(0, 6), ""},
      {"PNCX" + NortonFile(3, "").substr(4), ""},
  };
  for (const Case& c : cases) {
    MemoryFile file = TextFile(c.file);
    EXPECT_EQ(NortonCountComment(file), c.expected);
  }
}

TEST(NortonTest, LoadRefusesBadFiles) {
  NortonTable table;
  // One byte less than the 137-byte header.
  MemoryFile header136 = TextFile(NortonFile(0, "").substr(0, 136));
  EXPECT_EQ(table.Load(header136), DescriptionLoad::absent);
  // The signature is compared with its case, unlike the names.
  MemoryFile noSignature = TextFile("pnci" + NortonFile(0, "").substr(4));
  EXPECT_EQ(table.Load(noSignature), DescriptionLoad::absent);
  MemoryFile tooLarge = TextFile(NortonFile(0, std::string(NortonTable::kMaxRecordBytes + 1, 0)));
  EXPECT_EQ(table.Load(tooLarge), DescriptionLoad::absent);
  std::vector<uint8_t> bytes(137 + 77, 0);
  // With the signature in place, the missing last byte is what makes Load refuse this file.
  std::memcpy(bytes.data(), "PNCI", 4);
  testing::ShortReadFile shortRead(bytes, 137 + 78);
  EXPECT_EQ(table.Load(shortRead), DescriptionLoad::absent);

  // Exactly the limit is taken. The count of 0 beside a full block of records does not make Load
  // refuse it.
  MemoryFile largest = TextFile(NortonFile(0, std::string(NortonTable::kMaxRecordBytes, 0)));
  EXPECT_EQ(table.Load(largest), DescriptionLoad::loaded);
  // A header without records is a valid file with an empty table, so lookups find nothing.
  MemoryFile headerOnly = TextFile(NortonFile(0, ""));
  EXPECT_EQ(table.Load(headerOnly), DescriptionLoad::loaded);
  EXPECT_EQ(table.Description("ANY.TXT"), "");
}

FilesBbsTable LoadBbsFixture(const std::string& name) { return LoadFixture<FilesBbsTable>(name); }

struct BbsCase {
  const char* name;
  const char* expected;
};

void ExpectBbs(const char* fixture, const std::vector<BbsCase>& cases, int64_t lines) {
  // Several tests share this helper, so the trace names the fixture in any failure below.
  SCOPED_TRACE(fixture);
  FilesBbsTable table = LoadBbsFixture(fixture);
  for (const BbsCase& c : cases) EXPECT_EQ(table.Description(c.name), c.expected) << c.name;
  EXPECT_EQ(table.lineCount(), lines);
}

// See make_descriptions.py: the header, separators and continuation lines describe nothing.
TEST(FilesBbsTest, PlainLines) {
  ExpectBbs("files_plain.bbs",
            {
                {"PKZ204G.EXE", " PKZIP 2.04g, the archiver itself"},
                {"LIST90.ZIP", " LIST 9.0, a file viewer"},
                {"LOWER.ZIP", " A name written in lower case"},
                {"NOTES.DOC", " Meeting notes"},
                {"NOBODY.ZIP", " A file that is not in the directory"},
                // A name alone, or a line past the Ctrl-Z, gives no comment.
                {"BARE.ZIP", ""},
                {"JUNK.ZIP", ""},
                {"TOOLONGN.ZIP", ""},
                {"INDENT.ZIP", ""},
                {"LONGDESC.ZIP", " A description that is far longer than t"},
                {"TRAILING.ZIP", " Blanks at the end are dropped"},
                // Names are compared upper-cased on the list's side only.
                {"lower.zip", ""},
            },
            9);
}

// A download counter between name and description is dropped; brackets that hold something other
// than a number stay part of the text.
TEST(FilesBbsTest, DownloadCounters) {
  ExpectBbs("files_counters.bbs",
            {
                {"PKZ204G.EXE", " PKZIP 2.04g, the archiver itself"},
                {"LIST90.ZIP", " LIST 9.0, a file viewer"},
                {"NOCOUNT.ZIP", " [x3] Not a counter: kept as it stands"},
                {"ONLY.ZIP", ""},
            },
            4);
}

// Size and date are dropped together. A size without a valid date after it stays in the
// description, as for TAXES.ZIP and BADDATE.ZIP.
TEST(FilesBbsTest, SizesAndDates) {
  ExpectBbs("files_sized.bbs",
            {
                {"PKZ204G.EXE", " PKZIP 2.04g, the archiver itself"},
                {"LIST90.ZIP", " LIST 9.0, a file viewer"},
                {"TAXES.ZIP", " 1995 tax forms, the size alone is no fi"},
                {"BOTH.ZIP", " Counter, size and date"},
                {"NOTEXT.ZIP", ""},
                {"BADDATE.ZIP", " 1234  1-2-95 Not a date: kept as it sta"},
            },
            6);
}

// The fields are dropped when they have the right form and stand in the right place: a counter
// comes straight after the name, holds digits and is followed by a blank. A date uses the same
// separator twice, has a year of 2 or 4 digits and ends at a blank or tab. When the date fails,
// the size before it is kept as well, so "12 01-02-995 text" comes back whole. Blanks and tabs
// around the text give way to a single blank in front.
TEST(FilesBbsTest, FieldsOnlyWhereTheyStand) {
  struct Case {
    const char* line;
    const char* name;
    const char* expected;
  } cases[] = {
      {"A.ZIP 12 01-02-95x text", "A.ZIP", " 12 01-02-95x text"},
      {"A.ZIP 12 01-02/95 text", "A.ZIP", " 12 01-02/95 text"},
      {"A.ZIP 12 01-02-995 text", "A.ZIP", " 12 01-02-995 text"},
      {"A.ZIP 12\t01/02/1995\ttext", "A.ZIP", " text"},
      {"A.ZIP [3]text", "A.ZIP", " [3]text"},
      {"A.ZIP []  text", "A.ZIP", " []  text"},
      {"A.ZIP 12 [3] text", "A.ZIP", " 12 [3] text"},
      {"A.ZIP  \t  text  \t", "A.ZIP", " text"},
      {"A.ZIP\r", "A.ZIP", ""},
      {"A text", "A", " text"},
      // A dot without an extension, or without a name before it, is no DOS name.
      {"A. text", "A.", ""},
      {".ZIP text", ".ZIP", ""},
  };
  for (const Case& c : cases) {
    FilesBbsTable table;
    table.Parse(c.line);
    EXPECT_EQ(table.Description(c.name), c.expected) << c.line;
  }
}

TEST(FilesBbsTest, CountAndLoad) {
  FilesBbsTable table;
  EXPECT_EQ(table.CountComment(), "");
  table.Parse("ONE.ZIP The only one\r\n");
  EXPECT_EQ(table.CountComment(), " Contains 1 file description");
  // The separator is not counted and the Ctrl-Z ends the text, so the parsed list holds nothing.
  // It still reports 0, where the unparsed table above reported an empty string.
  table.Parse("==\r\n\x1a");
  EXPECT_EQ(table.CountComment(), " Contains 0 file descriptions");
  // Accented names are upper-cased as DOS keeps names.
  table.Parse("caf\x82.zip Coffee\n");
  EXPECT_EQ(table.Description("CAF\x90.ZIP"), " Coffee");

  MemoryFile empty(std::vector<uint8_t>{});
  EXPECT_EQ(table.Load(empty), DescriptionLoad::absent);
  // The table was filled by Parse just before, so a refused file has to clear it.
  EXPECT_FALSE(table.loaded());
  testing::ShortReadFile shortRead(std::vector<uint8_t>(10, 'a'), 11);
  EXPECT_EQ(table.Load(shortRead), DescriptionLoad::absent);
  std::string longest = "BIG.ZIP Largest list taken\n";
  // Line feeds pad the text to exactly kMaxFileSize; the empty lines do not disturb the entry at
  // the top.
  longest.resize(FilesBbsTable::kMaxFileSize, '\n');
  MemoryFile largest = TextFile(longest);
  EXPECT_EQ(table.Load(largest), DescriptionLoad::loaded);
  EXPECT_EQ(table.Description("BIG.ZIP"), " Largest list taken");
  MemoryFile tooLarge = TextFile(longest + "\n");
  EXPECT_EQ(table.Load(tooLarge), DescriptionLoad::absent);
  // The entry found in the largest file is gone once the larger one is refused.
  EXPECT_EQ(table.Description("BIG.ZIP"), "");
  EXPECT_EQ(table.CountComment(), "");
}

}  // namespace
}  // namespace vls::inspect
