#include "inspect/zip.h"

#include <gtest/gtest.h>

#include "inspect/archive_test_support.h"

namespace vls::inspect {
namespace {

using testing::Dos;
using testing::ExpectMembers;
using testing::ListBytes;
using testing::ListFixture;
using testing::ReadFixture;

constexpr int kZip = 5;

const std::vector<testing::ExpectedMember> kPlainMembers = {
    {"readme.txt", 1350, Dos(2021, 3, 4, 5, 6, 8), false},
    {"a.c", 6, Dos(1999, 12, 31, 23, 59, 58), false},
    {"data.bin", 3000, Dos(1999, 12, 31, 23, 59, 58), false},
    {"docs", 0, Dos(2010, 6, 15, 12, 0, 0), false},
    {"longfile.htm", 1350, Dos(2021, 3, 4, 5, 6, 8), true},
};

// Archives that today's tools write in ways the local-header scan cannot follow all reach their
// central directory through the end record, and list like the plain one.
TEST(ZipReader, ListsEveryWayTheCentralDirectoryIsReached) {
  for (const char* name : {"plain.zip", "sfx.zip", "sfx-adjusted.zip"}) {
    SCOPED_TRACE(name);
    ExpectMembers(ListFixture(kZip, name), kPlainMembers, 'z');
  }
  testing::Listing described = ListFixture(kZip, "descriptor.zip");
  ExpectMembers(described,
                {{"readme.txt", 1350, Dos(2021, 3, 4, 5, 6, 8), false},
                 {"a.c", 6, Dos(1999, 12, 31, 23, 59, 58), false},
                 {"data.bin", 3000, Dos(1999, 12, 31, 23, 59, 58), true}},
                'z');
}

TEST(ZipReader, SizesAfterTheDataSendTheScanToTheEndRecord) {
  // The first member is a stored ZIP; its own headers must not be taken for the archive's.
  ExpectMembers(ListFixture(kZip, "streamed-nested.zip"),
                {{"BUNDLE.ZIP", 324, Dos(2020, 1, 2, 3, 4, 6), false},
                 {"NOTE.TXT", 4, Dos(2020, 1, 2, 3, 4, 6), true}},
                'z');
}

TEST(ZipReader, CountingPassTalliesWithoutLines) {
  testing::Listing counted = ListFixture(kZip, "plain.zip", true);
  EXPECT_TRUE(counted.members.empty());
  EXPECT_EQ(counted.tally.memberCount, 5);
  EXPECT_EQ(counted.tally.memberBytes, 1350 + 6 + 3000 + 0 + 1350);
}

TEST(ZipReader, LongNameIsCutAndTheNextHeaderStillFound) {
  ExpectMembers(ListFixture(kZip, "longname.zip"),
                {{"ffffffff", 5, Dos(2005, 5, 5, 5, 5, 4), false},
                 {"a.c", 6, Dos(1999, 12, 31, 23, 59, 58), true}},
                'z');
}

TEST(ZipReader, EmptyArchiveListsNothingAndNoError) {
  testing::Listing listing = ListFixture(kZip, "empty.zip");
  EXPECT_TRUE(listing.members.empty());
  EXPECT_TRUE(listing.messages.empty());
}

TEST(ZipReader, NotAZipGivesOneErrorMemberInTheListingPassOnly) {
  std::vector<uint8_t> text(200, 'x');
  ExpectMembers(ListBytes(kZip, text), {{"ZipError.!!!", 0, 0, true}}, 'z');
  testing::Listing counted = ListBytes(kZip, text, true);
  EXPECT_EQ(counted.tally.memberCount, 0);
  EXPECT_TRUE(counted.members.empty());
}

TEST(ZipReader, CentralDirectoryCutShortKeepsTheMembersBeforeTheCut) {
  std::vector<uint8_t> bytes = ReadFixture("plain.zip");
  // Drop the end record and part of the last central header.
  bytes.resize(bytes.size() - 22 - 30);
  testing::Listing listing = ListBytes(kZip, bytes);
  ASSERT_EQ(listing.members.size(), 4u);
  EXPECT_TRUE(listing.members.back().isLast);
  // Without its end record the central directory still ends at the end of the file.
  bytes = ReadFixture("plain.zip");
  bytes.resize(bytes.size() - 22);
  EXPECT_EQ(ListBytes(kZip, bytes).members.size(), 5u);
}

TEST(ZipReader, NamesAreSplitAtSlashesAndBackslashes) {
  struct Case {
    const char* stored;
    bool utf8;
    const char* shown;
  } cases[] = {{"A\\B\\C.DAT", false, "C.DAT"},
               {"A/B/C.DAT", false, "C.DAT"},
               {"DOCS/README.TXT", false, "README.TXT"},
               {"pip/__init__.py", false, "__init__.py"},
               {"org/thread/", false, "thread"},
               {"/", false, ""},
               {"PROGRAM.TAR.Z", false, "PROGRAM.TAR"},
               {"LONGNAMEFILE", false, "LONGNAME"},
               {"MAKEFILE.LONG", false, "MAKEFILE.LON"},
               // UTF-8 names become code page 437 as host names do; others stay bytes.
               {"caf\xC3\xA9.txt", true, "caf\x82.txt"},
               {"caf\xC3\xA9.txt", false, "caf\xC3\xA9.txt"},
               {"na\xC3\xAFve/\xE6\x97\xA5.doc", true, "_.doc"},
               {"DOS\\CAF\x82.TXT", false, "CAF\x82.TXT"}};
  for (const Case& c : cases) EXPECT_EQ(ZipMemberName(c.stored, c.utf8), c.shown) << c.stored;
}

TEST(ZipReader, Zip64SizesAndDirectoryAreFollowed) {
  ExpectMembers(ListFixture(kZip, "zip64.zip"),
                {{"huge.bin", int64_t{5} * 1024 * 1024 * 1024, Dos(2024, 2, 29, 12, 30, 0), true}},
                'z');
}

}  // namespace
}  // namespace vls::inspect
