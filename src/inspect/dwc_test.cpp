#include "inspect/dwc.h"

#include <gtest/gtest.h>

#include "inspect/archive_test_support.h"

namespace vls::inspect {
namespace {

using testing::Dos;
using testing::ExpectMembers;
using testing::ListFixture;

constexpr int kDwc = 8;

TEST(DwcTime, CalendarHelpers) {
  EXPECT_EQ(SecondsSince1970(1970, 1, 1, 0, 0, 0), 0);
  EXPECT_EQ(SecondsSince1970(1990, 7, 1, 20, 0, 0), 646862400);
  EXPECT_EQ(Weekday(1970, 1, 1), 4);
  EXPECT_EQ(Weekday(2000, 2, 29), 2);
  EXPECT_EQ(Weekday(1990, 4, 1), 0);
}

// The archiver's zone is 8 hours behind universal time, with a daylight-saving hour from the
// first Sunday of April to the last Sunday of October in 1980 to 2000 only.
TEST(DwcTime, StampsInTheArchiversZone) {
  BuildDstTable();
  struct Case {
    int64_t stamp;
    uint32_t dos;
  } cases[] = {
      {SecondsSince1970(1990, 1, 1, 0, 0, 0), Dos(1989, 12, 31, 16, 0, 0)},
      {SecondsSince1970(1990, 7, 1, 20, 0, 0), Dos(1990, 7, 1, 13, 0, 0)},
      {SecondsSince1970(2005, 7, 1, 20, 0, 0), Dos(2005, 7, 1, 12, 0, 0)},
      {SecondsSince1970(1985, 3, 9, 8, 0, 0), Dos(1985, 3, 9, 0, 0, 0)},  // local midnight
      {SecondsSince1970(1979, 6, 1, 0, 0, 0), 0},
      {100, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(DwcStampDosTime(c.stamp), c.dos) << c.stamp;
}

TEST(DwcReader, FindsTheTrailerBehindTrailingBytes) {
  BuildDstTable();
  ExpectMembers(ListFixture(kDwc, "plain.dwc"),
                {{"WINTER.TXT", 1000, Dos(1989, 12, 31, 16, 0, 0), false},
                 {"SUMMER.TXT", 2000, Dos(1990, 7, 1, 13, 0, 0), false},
                 {"LATER.DAT", 30, Dos(2005, 7, 1, 12, 0, 0), true}},
                'd');
}

TEST(DwcReader, BadTrailersSayFailedToGetTheHeader) {
  for (const char* name : {"nodwc.dwc", "toomany.dwc", "plain.zip"}) {
    SCOPED_TRACE(name);
    testing::Listing listing = ListFixture(kDwc, name);
    EXPECT_TRUE(listing.members.empty());
    EXPECT_EQ(listing.messages, std::vector<std::string>{"Failed to get DWC header"});
  }
  testing::Listing empty = ListFixture(kDwc, "empty.dwc", true);
  EXPECT_EQ(empty.tally.memberCount, 0);
  EXPECT_TRUE(empty.messages.empty());
}

// With entries smaller than 34 bytes the directory block is shorter than its entries: no entry
// may be taken from beyond it.
TEST(DwcReader, SmallEntrySizeNeverReadsBeyondTheDirectory) {
  testing::Listing listing = ListFixture(kDwc, "smallentry.dwc");
  EXPECT_EQ(listing.status, ReaderStatus::damaged);
  EXPECT_EQ(listing.members.size(), 1u);
}

}  // namespace
}  // namespace vls::inspect
