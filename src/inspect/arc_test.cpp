#include "inspect/arc.h"

#include <gtest/gtest.h>

#include "inspect/archive_test_support.h"

namespace vls::inspect {
namespace {

using testing::Dos;
using testing::ExpectMembers;
using testing::ListFixture;

constexpr int kArc = 1;

TEST(ArcReader, ListsAnArchiveMadeByArc) {
  testing::Listing listing = ListFixture(kArc, "plain.arc");
  ExpectMembers(listing,
                {{"a.c", 6, Dos(1999, 12, 31, 23, 59, 58), false},
                 {"data.bin", 3000, Dos(1999, 12, 31, 23, 59, 58), false},
                 {"readme.txt", 1350, Dos(2021, 3, 4, 5, 6, 8), true}},
                'a');
  EXPECT_EQ(listing.status, ReaderStatus::endOfArchive);
}

// The short type-1 header is 25 bytes: the member after it is found only when the position
// steps back by the 4 bytes of the missing size. Subdirectory marks and other records give no
// line, and the member before the closing mark is not the last one reported.
TEST(ArcReader, StepsOverShortHeadersSubdirectoriesAndOtherRecords) {
  ExpectMembers(ListFixture(kArc, "records.arc"),
                {{"OLD.TXT", 9, Dos(1986, 1, 2, 3, 4, 6), false},
                 {"NEW.TXT", 44, Dos(1989, 5, 6, 7, 8, 10), false},
                 {"INNER.C", 3, Dos(1990, 2, 2, 2, 2, 2), false}},
                'a');
  testing::Listing last = ListFixture(kArc, "subdir-last.arc");
  ASSERT_EQ(last.members.size(), 2u);
  EXPECT_FALSE(last.members[1].isLast);
}

TEST(ArcReader, ArchiveWithoutEndMarkMarksItsLastMember) {
  testing::Listing listing = ListFixture(kArc, "noend.arc");
  ASSERT_EQ(listing.members.size(), 2u);
  EXPECT_TRUE(listing.members[1].isLast);
  EXPECT_EQ(listing.members[0].size, 9);  // a short header's size is its packed size
}

TEST(ArcReader, TwentyFirstSubdirectoryLevelStopsAsTooDeep) {
  testing::Listing listing = ListFixture(kArc, "deep.arc");
  EXPECT_EQ(listing.status, ReaderStatus::tooDeep);
  ASSERT_EQ(listing.members.size(), 1u);
  EXPECT_FALSE(listing.members[0].isLast);
}

TEST(ArcReader, NameWithoutEndByteIsEmptyAndForeignFilesListNothing) {
  testing::Listing listing = ListFixture(kArc, "noname.arc");
  ASSERT_EQ(listing.members.size(), 1u);
  EXPECT_EQ(listing.members[0].name, "");
  EXPECT_TRUE(testing::ListFixture(kArc, "plain.zip").members.empty());
  EXPECT_TRUE(testing::ListBytes(kArc, {0x1A}).members.empty());
}

}  // namespace
}  // namespace vls::inspect
