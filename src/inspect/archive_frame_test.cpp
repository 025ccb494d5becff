/*
 * Checks ArchiveFrame and its two text helpers against archives held in memory. FakeDos maps paths
 * to bytes, the frame opens them and runs the real readers, and members and messages land in a
 * CollectingSink that the tests inspect together with the frame's tally. The sink is not cleared
 * between passes, so an expected message list covers earlier passes too, in call order. Fixture
 * archives come from disk through ReadFixture, and their counts and sizes are written into the
 * expectations.
 */
#include "inspect/archive_frame.h"

#include <gtest/gtest.h>

#include <map>

#include "inspect/archive_test_support.h"
#include "util/run_exit.h"

namespace vls::inspect {
namespace {

using testing::CollectingSink;
using testing::ReadFixture;

// Serves files from memory by path; every other service is unused here.
class FakeDos : public platform::Dos {
 public:
  std::map<std::string, std::vector<uint8_t>> files;
  // Given away by the first Open of C:\BAD.ZIP; after that the pointer is null and the path is
  // looked up in `files` like the others.
  std::unique_ptr<platform::File> failing;

  std::unique_ptr<platform::File> Open(const std::string& path) override {
    if (path == "C:\\BAD.ZIP" && failing) return std::move(failing);
    auto it = files.find(path);
    if (it == files.end()) return nullptr;
    // A new file object per Open, with the map entry left in place, lets one path serve a counting
    // pass and then a listing pass.
    return std::make_unique<platform::MemoryFile>(it->second);
  }
  char CurrentDrive() const override { return 'C'; }
  bool CurrentDirectory(char, std::string&) override { return false; }
  bool ChangeDirectory(const std::string&) override { return false; }
  std::string FullPath(const std::string& path) override { return path; }
  int FindFirst(const std::string&, uint8_t, platform::FindState&, platform::FindRecord&) override {
    return platform::kErrFileNotFound;
  }
  bool FreeSpace(char, platform::DiskSpace&) override { return false; }
  bool VolumeSerial(char, uint32_t&) override { return false; }
  bool FileExists(const std::string&) override { return false; }
  bool IsLinkedDirectory(const std::string&) override { return false; }
};

// A file whose reads fail as a disk error would.
class FailingFile : public platform::File {
 public:
  // Must be above 0: ArchiveInput answers reads at or past the size with 0 bytes and would never
  // reach the failing ReadAt.
  int64_t Size() const override { return 1000; }
  int64_t ReadAt(int64_t, void*, size_t) override { return -1; }
};

const SummaryWords kEnglish{"file", "saved", '.'};

// The near misses matter as much as the hits: ".A" begins several known extensions yet gives 0,
// and ".zip" gives 0 while ".ZIPX" counts as kind 5.
TEST(ArchiveKindOf, ExtensionsAsDosGivesThem) {
  struct Case {
    const char* extension;
    int kind;
  } cases[] = {{".ARC", 1}, {".PKA", 2},  {".PAK", 3},  {".ZOO", 4},  {".ZIP", 5},
               {".MD", 6},  {".LBR", 7},  {".DWC", 8},  {".LZH", 9},  {".LZS", 10},
               {".AR", 11}, {".ARJ", 12}, {".RAR", 13}, {".ZIPX", 5}, {".zip", 0},
               {"", 0},     {".", 0},     {".TXT", 0},  {".A", 0}};
  for (const Case& c : cases) EXPECT_EQ(ArchiveKindOf(c.extension), c.kind) << c.extension;
}

// 5608 of 10240 bytes leaves 45.234% saved, shown as 45.23. 1000 bytes holding 900 is a loss of
// 11.111%, and the expected -11.12 would not come from rounding to the nearest hundredth. The case
// with 0 bytes has no divisor, so its text has no percentage.
TEST(ArchiveSummary, TextsOfTheCountingPass) {
  struct Case {
    int64_t archiveSize;
    int64_t count;
    int64_t bytes;
    SummaryWords words;
    const char* text;
  } cases[] = {
      {5608, 3, 10240, kEnglish, " 3 files, 10240 bytes, 45.23% saved"},
      {1000, 1, 900, kEnglish, " 1 file, 900 bytes, -11.12% saved"},
      {5608,
       3,
       10240,
       {"fischier", "sauve\x82", ','},
       " 3 fischiers, 10240 bytes, 45,23% sauve\x82"},
      {100, 2, 0, kEnglish, " 2 files, 0 bytes"},
      // Sizes beyond 32 bits keep their digits and the same formula.
      {int64_t{3} << 32, 2, int64_t{6} << 32, kEnglish,
       " 2 files, 25769803776 bytes, 50.00% saved"},
  };
  for (const Case& c : cases) {
    ArchiveTally tally{c.count, c.bytes};
    EXPECT_EQ(ArchiveSummary(c.archiveSize, tally, c.words), c.text);
  }
}

TEST(ArchiveFrame, SummaryThenMembers) {
  FakeDos dos;
  dos.files["C:\\A.ZIP"] = ReadFixture("plain.zip");
  CollectingSink sink;
  ArchiveFrame frame(dos, sink);
  // The 2731 is the archive size as the caller states it; with the 5706 bytes counted from the
  // fixture it gives 52.14%.
  std::string comment = frame.SummaryComment("C:\\A.ZIP", 5, 2731, kEnglish);
  EXPECT_EQ(comment, " 5 files, 5706 bytes, 52.14% saved");
  EXPECT_TRUE(sink.members.empty());
  frame.ListMembers("C:\\A.ZIP", 5);
  ASSERT_EQ(sink.members.size(), 5u);
  EXPECT_TRUE(sink.members.back().isLast);
  EXPECT_FALSE(frame.archiveOpen());
  // The counters are those of the counting pass, untouched by the listing pass.
  EXPECT_EQ(frame.tally().memberCount, 5);
}

TEST(ArchiveFrame, EachPassThatCannotOpenSaysSo) {
  FakeDos dos;
  CollectingSink sink;
  ArchiveFrame frame(dos, sink);
  dos.files["C:\\A.ZIP"] = ReadFixture("plain.zip");
  // A successful pass first leaves 5 in the tally, so the 0 checked at the end proves that a
  // failed open clears the counts.
  frame.SummaryComment("C:\\A.ZIP", 5, 2731, kEnglish);
  EXPECT_EQ(frame.SummaryComment("C:\\GONE.ZIP", 5, 10, kEnglish), "");
  frame.ListMembers("C:\\GONE.ZIP", 5);
  EXPECT_EQ(sink.messages, (std::vector<std::string>{"Cannot open file C:\\GONE.ZIP",
                                                     "Cannot open file C:\\GONE.ZIP"}));
  EXPECT_EQ(frame.tally().memberCount, 0);
  EXPECT_TRUE(sink.members.empty());
}

TEST(ArchiveFrame, NoSummaryForEmptyOrForeignArchivesOrKindZero) {
  FakeDos dos;
  dos.files["C:\\E.ZIP"] = ReadFixture("empty.zip");
  dos.files["C:\\T.ARC"] = std::vector<uint8_t>(50, 'x');
  CollectingSink sink;
  ArchiveFrame frame(dos, sink);
  EXPECT_EQ(frame.SummaryComment("C:\\E.ZIP", 5, 22, kEnglish), "");
  EXPECT_EQ(frame.SummaryComment("C:\\T.ARC", 1, 50, kEnglish), "");
  // This path is not in the fake's files, so an attempt to open it would write a message; the
  // empty message list below shows that kind 0 opens nothing.
  EXPECT_EQ(frame.SummaryComment("C:\\MISSING.TXT", 0, 50, kEnglish), "");
  frame.ListMembers("C:\\MISSING.TXT", 0);
  EXPECT_TRUE(sink.messages.empty());
}

TEST(ArchiveFrame, TooDeepIsReportedWhenTheArchiveCloses) {
  FakeDos dos;
  dos.files["C:\\D.ARC"] = ReadFixture("deep.arc");
  CollectingSink sink;
  ArchiveFrame frame(dos, sink);
  // Only the first seven characters are compared, which leaves byte count and percentage open. The
  // member counted before the reader gave up still yields a summary.
  EXPECT_EQ(frame.SummaryComment("C:\\D.ARC", 1, 100, kEnglish).substr(0, 7), " 1 file");
  frame.ListMembers("C:\\D.ARC", 1);
  EXPECT_EQ(sink.messages, (std::vector<std::string>{"Too many nested subdirectories",
                                                     "Too many nested subdirectories"}));
}

// A file is drawn as an archive only when its reader has something to show: a member line
// (the ZIP reader's "ZipError.!!!" included) or a message. The probe holds its messages back
// and leaves the summary counters alone; the counting pass answers the same question.
TEST(ArchiveFrame, ReportsOnlyWhatTheReaderWouldShow) {
  FakeDos dos;
  dos.files["C:\\A.ZIP"] = ReadFixture("plain.zip");
  dos.files["C:\\E.ZIP"] = ReadFixture("empty.zip");
  dos.files["C:\\TEXT.ZIP"] = std::vector<uint8_t>(50, 'x');
  dos.files["C:\\GAME.PAK"] = std::vector<uint8_t>(50, 'x');
  dos.files["C:\\README.MD"] = {'#', ' ', 'h', 'i', '\n'};
  dos.files["C:\\D.ARC"] = ReadFixture("deep.arc");
  CollectingSink sink;
  ArchiveFrame frame(dos, sink);
  frame.SummaryComment("C:\\A.ZIP", 5, 2731, kEnglish);
  // The same 50 bytes of 'x' report as a ZIP but not as a PAK, and A.ZIP under kind 0 reports
  // nothing: the answer depends on the reader chosen, not on the bytes alone.
  struct Case {
    const char* path;
    int kind;
    bool reports;
  } cases[] = {{"C:\\A.ZIP", 5, true},     {"C:\\E.ZIP", 5, false},     {"C:\\TEXT.ZIP", 5, true},
               {"C:\\GAME.PAK", 3, false}, {"C:\\README.MD", 6, false}, {"C:\\D.ARC", 1, true},
               {"C:\\GONE.ZIP", 5, true},  {"C:\\A.ZIP", 0, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(frame.Reports(c.path, c.kind), c.reports) << c.path;
    frame.SummaryComment(c.path, c.kind, 50, kEnglish);
    EXPECT_EQ(frame.reported(), c.reports) << c.path;
    // Brings the tally back to 5 after the case's own counting pass, so that the check after the
    // second Reports can tell whether the probe changed it.
    frame.SummaryComment("C:\\A.ZIP", 5, 2731, kEnglish);
    EXPECT_EQ(frame.Reports(c.path, c.kind), c.reports) << c.path;
    EXPECT_EQ(frame.tally().memberCount, 5) << c.path;
  }
  // Only the counting passes wrote their messages.
  EXPECT_EQ(sink.messages, (std::vector<std::string>{"Too many nested subdirectories",
                                                     "Cannot open file C:\\GONE.ZIP"}));
  EXPECT_TRUE(sink.members.empty());
}

TEST(ArchiveFrame, DiskErrorEndsTheRunAndTheExitStepCloses) {
  FakeDos dos;
  dos.failing = std::make_unique<FailingFile>();
  CollectingSink sink;
  ArchiveFrame frame(dos, sink);
  // The reader's failed read starts as an ArchiveReadError, but RunExit is what must leave
  // ListMembers. The archive stays open until CloseOnExit, as the next lines check.
  EXPECT_THROW(frame.ListMembers("C:\\BAD.ZIP", 5), RunExit);
  EXPECT_TRUE(frame.archiveOpen());
  frame.CloseOnExit();
  EXPECT_FALSE(frame.archiveOpen());
}

}  // namespace
}  // namespace vls::inspect
