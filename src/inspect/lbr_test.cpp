#include "inspect/lbr.h"

#include <gtest/gtest.h>

#include "inspect/archive_test_support.h"

namespace vls::inspect {
namespace {

using testing::Dos;
using testing::ExpectMembers;
using testing::ListFixture;

constexpr int kLbr = 7;

TEST(LbrDate, DayNumbersFrom1978) {
  struct Case {
    uint16_t day;
    uint16_t date;
  } cases[] = {{1, 0},
               {365, 0},
               {731, 1 + 32 * 1},
               {761, 31 + 32 * 1},
               {762, 1 + 32 * 2},
               {1156, 1 + 32 * 3 + 512 * 1},
               {0, 0},
               {65535, 0}};
  for (const Case& c : cases) EXPECT_EQ(LbrDosDate(c.day), c.date) << c.day;
}

// Inactive slots give no line; a member dated before 1980 gets no date and no time at all;
// sizes count 128-byte sectors beyond the 16-bit range.
TEST(LbrReader, ListsActiveEntries) {
  ExpectMembers(ListFixture(kLbr, "plain.lbr"),
                {{"READ.ME ", 384, Dos(1981, 3, 1, 10, 30, 0), false},
                 {"OLD.C  ", 128, 0, false},
                 {"BIG.DAT", 600 * 128, Dos(1980, 2, 1, 0, 0, 0), false},
                 {"EMPTY", 0, Dos(1980, 1, 1, 0, 0, 0), true}},
                'l');
}

TEST(LbrReader, BadDirectoriesListWhatStandsBeforeTheDamage) {
  EXPECT_TRUE(ListFixture(kLbr, "inactive.lbr").members.empty());
  EXPECT_TRUE(ListFixture(kLbr, "badindex.lbr").members.empty());
  testing::Listing cut = ListFixture(kLbr, "cut.lbr");
  EXPECT_EQ(cut.status, ReaderStatus::damaged);
  ASSERT_EQ(cut.members.size(), 1u);
  EXPECT_TRUE(cut.members[0].isLast);
}

}  // namespace
}  // namespace vls::inspect
