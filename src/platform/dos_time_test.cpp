#include "platform/dos_time.h"

#include <gtest/gtest.h>

#include "support/fixed_time_zone.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace vls::platform {
namespace {

// Every test runs in UTC.
class DosTime : public testing::Test {
 private:
  vls_test::FixedTimeZone zone_;
};

TEST_F(DosTime, PacksLocalTime) {
  // 2021-03-04 05:06:08 UTC.
  EXPECT_EQ(PackDosTime(1614834368), PackDosFields(2021, 3, 4, 5, 6, 8));
  EXPECT_EQ(PackDosFields(2021, 3, 4, 5, 6, 8),
            (41u << 25) | (3u << 21) | (4u << 16) | (5u << 11) | (6u << 5) | 4u);
  setenv("TZ", "CET-1", 1);
  tzset();
  TimeZoneSetAnew();
  EXPECT_EQ(PackDosTime(1614834368), PackDosFields(2021, 3, 4, 6, 6, 8));
}

TEST_F(DosTime, ClampsToTheDosRange) {
  const uint32_t earliest = 0x00210000;  // 1980-01-01 00:00:00
  const uint32_t latest = PackDosFields(2107, 12, 31, 23, 58, 0);
  EXPECT_EQ(PackDosFields(1980, 1, 1, 0, 0, 0), earliest);
  EXPECT_EQ(PackDosTime(0), earliest);
  EXPECT_EQ(PackDosTime(-1000000000), earliest);
  EXPECT_EQ(PackDosTime(315532799), earliest);  // 1979-12-31 23:59:59
  EXPECT_EQ(PackDosTime(315532800), earliest);
  EXPECT_EQ(PackDosTime(4354819199), PackDosFields(2107, 12, 31, 23, 59, 58));
  EXPECT_EQ(PackDosTime(4354819200), latest);  // 2108-01-01
  EXPECT_EQ(PackDosTime(INT64_MAX), latest);
  EXPECT_EQ(PackDosTime(INT64_MIN), earliest);
}

TEST_F(DosTime, AgreesWithTheLibraryAcrossOffsetChanges) {
  // A zone with summer time, and one that moves by half an hour; every minute of the two
  // days around each change, in both directions.
  for (const char* zone : {"CET-1CEST,M3.5.0,M10.5.0/3", "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0"}) {
    setenv("TZ", zone, 1);
    tzset();
    TimeZoneSetAnew();
    // The changes of 2021 in both zones (universal time).
    for (int64_t change :
         {int64_t{1616893200}, int64_t{1635642000}, int64_t{1633188600}, int64_t{1617462000}}) {
      for (int64_t t = change - 86400; t < change + 86400; t += 61) {
        std::time_t tt = static_cast<std::time_t>(t);
        std::tm tm{};
        ASSERT_NE(localtime_r(&tt, &tm), nullptr);
        ASSERT_EQ(PackDosTime(t), PackDosFields(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                                                tm.tm_hour, tm.tm_min, tm.tm_sec))
            << zone << " " << t;
      }
    }
  }
}

TEST_F(DosTime, AgreesWithTheLibraryInAZoneThatCountsLeapSeconds) {
  if (access("/usr/share/zoneinfo/right/UTC", R_OK) != 0) GTEST_SKIP() << "no leap-second zones";
  setenv("TZ", "right/UTC", 1);
  tzset();
  TimeZoneSetAnew();
  // Days far apart and the seconds of one day, each asked twice: once to learn, once kept.
  for (int round = 0; round < 2; ++round) {
    for (int64_t t = 1600000000; t < 1600000000 + 86400; t += 599) {
      for (int64_t at : {t, t + int64_t{86400} * 365 * 5}) {
        std::time_t tt = static_cast<std::time_t>(at);
        std::tm tm{};
        ASSERT_NE(localtime_r(&tt, &tm), nullptr);
        ASSERT_EQ(PackDosTime(at), PackDosFields(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                                                 tm.tm_hour, tm.tm_min, tm.tm_sec))
            << at;
      }
    }
  }
}

}  // namespace
}  // namespace vls::platform
