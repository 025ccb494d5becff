/*
 * Runs the ZOO reader over fixture archives to check the members it lists and how it ends on
 * broken chains.
 */
#include "inspect/zoo.h"

#include <gtest/gtest.h>

#include "inspect/archive_test_support.h"

namespace vls::inspect {
namespace {

using testing::Dos;
using testing::ExpectMembers;
using testing::ListFixture;

constexpr int kZoo = 4;

TEST(ZooReader, ListsTheChainDeletedEntriesIncluded) {
  // gone.dat appears because the walker never reads an entry's deleted mark.
  ExpectMembers(ListFixture(kZoo, "plain.zoo"),
                {{"readme.txt", 40, Dos(1991, 2, 3, 4, 5, 6), false},
                 {"gone.dat", 8, Dos(1992, 3, 4, 5, 6, 8), false},
                 {"last.c", 12, Dos(1993, 4, 5, 6, 7, 8), true}},
                'Z');
}

TEST(ZooReader, ChainEndAloneOrMissingTagListsNothing) {
  for (const char* name : {"onlyend.zoo", "notag.zoo"}) {
    SCOPED_TRACE(name);
    // True asks for the counting pass, which tallies members without writing lines.
    testing::Listing listing = ListFixture(kZoo, name, true);
    EXPECT_EQ(listing.tally.memberCount, 0);
  }
}

// A link back to an earlier entry would list the same entries for ever.
TEST(ZooReader, LinkThatDoesNotLeadOnEndsAsDamaged) {
  testing::Listing listing = ListFixture(kZoo, "loop.zoo");
  EXPECT_EQ(listing.status, ReaderStatus::damaged);
  // The entry linking back is refused before its name is read, so only the one ahead of it is
  // listed; the assert guards the index below.
  ASSERT_EQ(listing.members.size(), 1u);
  EXPECT_TRUE(listing.members[0].isLast);
}

}  // namespace
}  // namespace vls::inspect
