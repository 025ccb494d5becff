/*
 * Lists MD fixtures and checks the members, the end status and the bound on the name length.
 */
#include "inspect/md.h"

#include <gtest/gtest.h>

#include "inspect/archive_test_support.h"

namespace vls::inspect {
namespace {

using testing::Dos;
using testing::ExpectMembers;
using testing::ListFixture;

constexpr int kMd = 6;

// MD has no end mark: a read of fewer than 122 header bytes ends the walk, and the member before
// it is marked last.
TEST(MdReader, ListsHeadersUpToTheShortTail) {
  ExpectMembers(ListFixture(kMd, "plain.md"),
                {{"ONE.TXT", 80, Dos(1990, 1, 2, 3, 4, 6), false},
                 {"TWO.EXE", 10, Dos(1991, 2, 3, 4, 5, 6), false},
                 {"THREE.DOC", 9, Dos(1992, 3, 4, 5, 6, 8), true}},
                'm');
}

// A header of length 0 without data would be read for ever; a foreign signature ends the
// listing too.
TEST(MdReader, HeaderThatDoesNotMoveOnOrHasAWrongSignatureEndsAsDamaged) {
  for (const char* name : {"zerolen.md", "badsig.md"}) {
    SCOPED_TRACE(name);
    testing::Listing listing = ListFixture(kMd, name);
    EXPECT_EQ(listing.status, ReaderStatus::damaged);
    ASSERT_EQ(listing.members.size(), 1u);
    EXPECT_TRUE(listing.members[0].isLast);
  }
}

// A length byte above 12 is lowered to kMaxName, which leaves the twelve letters A to L.
TEST(MdReader, NameLengthIsKeptWithinTheField) {
  testing::Listing listing = ListFixture(kMd, "longname.md");
  ASSERT_EQ(listing.members.size(), 1u);
  EXPECT_EQ(listing.members[0].name, "ABCDEFGHIJKL");
}

}  // namespace
}  // namespace vls::inspect
