/*
 * Checks the strict parsing of a fixed day, and that Today follows VLS_TODAY only when it holds a
 * valid date.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace vls::platform {
namespace {

TEST(ClockTest, FixedDayIsReadStrictly) {
  CalendarDate d;
  ASSERT_TRUE(ParseFixedDay("1992-02-29", d));
  EXPECT_EQ(d.year, 1992);
  EXPECT_EQ(d.month, 2);
  EXPECT_EQ(d.day, 29);
  // "1992-04-31" has the right shape and fails only on the length of April.
  for (const char* bad : {"1991-02-29", "1992-13-01", "1992-1-01", "1992-01-01x", "19920101", "",
                          "1992-00-10", "1992-04-31"}) {
    EXPECT_FALSE(ParseFixedDay(bad, d)) << bad;
  }
  EXPECT_FALSE(ParseFixedDay(nullptr, d));
}

TEST(ClockTest, EnvironmentFixesToday) {
  setenv("VLS_TODAY", "2001-07-04", 1);
  CalendarDate d = Today();
  unsetenv("VLS_TODAY");
  EXPECT_EQ(d.year, 2001);
  EXPECT_EQ(d.month, 7);
  EXPECT_EQ(d.day, 4);
  setenv("VLS_TODAY", "junk", 1);
  CalendarDate real = Today();
  unsetenv("VLS_TODAY");
  // Junk must fall through to the clock; the default year 1980 would fail here.
  EXPECT_GE(real.year, 2020);
}

}  // namespace
}  // namespace vls::platform
