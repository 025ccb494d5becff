/*
 * Reads LZH fixture archives with header levels 0, 1 and 2 and compares the members reported with
 * fixed tables of name, size, DOS time and last flag. Other checks cover how the walk ends, at the
 * end of an archive and at damage.
 */
#include "inspect/lzh.h"

#include <gtest/gtest.h>

#include "inspect/archive_test_support.h"

namespace vls::inspect {
namespace {

using testing::Dos;
using testing::ExpectMembers;
using testing::ListFixture;

constexpr int kLzh = 9;

// The seconds are even because DOS time counts in steps of two.
const std::vector<testing::ExpectedMember> kLevel0 = {
    {"README.TXT", 100, Dos(1994, 5, 6, 7, 8, 10), false},
    {"VERYLONG.TXT", 5, Dos(1995, 1, 2, 3, 4, 6), false},
    {"ODD.BIN", 70000, Dos(2001, 12, 31, 23, 59, 58), true},
};

// Paths are dropped, long names cut to 8.3, and an unknown method is listed like any other;
// the last member is marked last with or without the final 0 byte.
TEST(LzhReader, ListsLevel0WithAndWithoutEndMark) {
  testing::Listing ended = ListFixture(kLzh, "level0.lzh");
  ExpectMembers(ended, kLevel0, 'L');
  EXPECT_EQ(ended.status, ReaderStatus::endOfArchive);
  ExpectMembers(ListFixture(kLzh, "level0-noend.lzh"), kLevel0, 'L');
}

TEST(LzhReader, Level1ExtendedHeadersAreInsideThePackedSize) {
  ExpectMembers(ListFixture(kLzh, "level1.lzh"),
                {{"FIRST.DOC", 200, Dos(1996, 2, 29, 12, 0, 0), false},
                 {"SECOND.DOC", 7, Dos(1997, 8, 9, 10, 11, 12), true}},
                'L');
}

TEST(LzhReader, Level2TakesNameFromExtendedHeadersAndUnixTime) {
  // Turning Unix time into a DOS date depends on the time zone, so UTC is held for the fixed dates
  // below.
  testing::ScopedUtc utc;
  ExpectMembers(ListFixture(kLzh, "level2.lzh"),
                {{"notes.txt", 3000, Dos(2015, 6, 7, 8, 9, 10), false},
                 {"verylong.dat", 4, Dos(2020, 1, 2, 3, 4, 6), true}},
                'L');
}

TEST(LzhReader, DamagedHeaderEndsTheListingAfterTheMembersBeforeIt) {
  testing::ScopedUtc utc;
  for (const char* name : {"level0-badsize.lzh", "level0-nodash.lzh", "level2-badsize.lzh"}) {
    SCOPED_TRACE(name);
    testing::Listing listing = ListFixture(kLzh, name);
    EXPECT_EQ(listing.status, ReaderStatus::damaged);
    // Stops before members[0] is read from an empty list.
    ASSERT_EQ(listing.members.size(), 1u);
    EXPECT_TRUE(listing.members[0].isLast);
  }
  // 21 bytes of one value yield no member; the status is not checked here.
  EXPECT_TRUE(testing::ListBytes(kLzh, std::vector<uint8_t>(21, 30)).members.empty());
}

}  // namespace
}  // namespace vls::inspect
