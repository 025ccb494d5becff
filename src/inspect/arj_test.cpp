#include "inspect/arj.h"

#include <gtest/gtest.h>

#include "inspect/archive_test_support.h"

namespace vls::inspect {
namespace {

using testing::Dos;
using testing::ExpectMembers;
using testing::ListFixture;

constexpr int kArj = 12;

// arj on Unix stamps members with Unix times; the main header's time in its packed-size field
// must not be taken as a length, and the owner's extended header must be stepped over.
TEST(ArjReader, ListsArchivesMadeByArj) {
  testing::ScopedUtc utc;
  ExpectMembers(ListFixture(kArj, "plain.arj"),
                {{"readme.txt", 1350, Dos(2021, 3, 4, 5, 6, 8), false},
                 {"a.c", 6, Dos(1999, 12, 31, 23, 59, 58), false},
                 {"data.bin", 3000, Dos(1999, 12, 31, 23, 59, 58), true}},
                'm');
  ExpectMembers(ListFixture(kArj, "extended.arj"),
                {{"readme.txt", 1350, Dos(2021, 3, 4, 5, 6, 8), false},
                 {"a.c", 6, Dos(1999, 12, 31, 23, 59, 58), true}},
                'm');
}

TEST(ArjReader, FollowsTheExtendedHeaderChainAndCutsLongNames) {
  uint32_t stamp = Dos(2003, 4, 5, 6, 7, 8);
  ExpectMembers(ListFixture(kArj, "chain.arj"),
                {{"with/extended.txt", 111, stamp, false}, {std::string(40, 'n'), 2, stamp, true}},
                'm');
}

TEST(ArjReader, DirectoryAfterTheLastFileKeepsItFromBeingLast) {
  testing::Listing listing = ListFixture(kArj, "folder-last.arj");
  ASSERT_EQ(listing.members.size(), 1u);
  EXPECT_FALSE(listing.members[0].isLast);
}

TEST(ArjReader, OversizedBasicHeaderEndsAsDamaged) {
  testing::Listing listing = ListFixture(kArj, "bigheader.arj");
  EXPECT_EQ(listing.status, ReaderStatus::damaged);
  ASSERT_EQ(listing.members.size(), 1u);
  EXPECT_TRUE(listing.members[0].isLast);
}

}  // namespace
}  // namespace vls::inspect
