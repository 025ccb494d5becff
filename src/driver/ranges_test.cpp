/*
 * Pins down the number reading, the calendar steps, the date option values and the entry filter
 * with tables of worked cases. Date values run through two helpers, one for values that must be
 * accepted and one for values that must end the run, and both pass today's date in, so no result
 * depends on the clock. The filter tests fill a Settings directly and pack their own DOS stamps,
 * so they need no option parsing. No state is shared between tests, and they can run in any order.
 */
#include "driver/ranges.h"

#include <gtest/gtest.h>

#include <vector>

#include "util/run_exit.h"

namespace vls {
namespace {

// `order` is 0 for month first, 1 for day first and 2 for year first; all other settings keep
// their defaults.
CountrySettings Country(int order, char separator = '-') {
  CountrySettings c;
  c.dateOrder = order;
  c.dateSeparator = separator;
  return c;
}

// What an accepted value yields: the limit, the glued option text left over, and the lines sent to
// the writer.
struct DateResult {
  DateLimit limit;
  std::string rest;
  std::vector<std::string> written;
};

// The default today is the day after a leap day, so a single step back already has to find
// February 29.
DateResult Parse(const std::string& value, const CountrySettings& country,
                 platform::CalendarDate today = {1992, 3, 1}) {
  DateResult r;
  // Seeded with text so that a case expecting an empty `rest` also proves that ParseDateValue
  // clears it. The shorthand path never assigns it, so only that clearing removes the text.
  r.rest = "stale";
  r.limit = ParseDateValue(value, country, Language{}, today, r.rest,
                           [&](const std::string& line) { r.written.push_back(line); });
  return r;
}

// Returns the lines carried by the RunExit. The null writer is allowed because ParseDateValue
// tests it before calling it, and a bad date throws before that point anyway.
std::vector<std::string> Failure(const std::string& value, const CountrySettings& country,
                                 bool french = false) {
  std::string rest;
  try {
    ParseDateValue(value, country, Language{french}, {1992, 3, 1}, rest, nullptr);
  } catch (const RunExit& e) {
    EXPECT_EQ(e.code, 1);
    return e.lines;
  }
  // Reached only when nothing was thrown. The failure is recorded without aborting, so the
  // remaining rows of the caller's table still run.
  ADD_FAILURE() << "no error for " << value;
  return {};
}

// Other characters are dropped first, so "1,000" reads as 1000, while a minus anywhere but in
// front gives 0. Digits accumulate on the negative side, which is why -9223372036854775808 fits;
// the same digits without the minus reach the same value but have no positive counterpart, and
// give 0.
TEST(ParseNumberTextTest, KeepsDigitsAndMinusInSixtyFourBits) {
  struct Case {
    const char* text;
    int64_t value;
  } cases[] = {
      {"800", 800},
      {"1,000", 1000},
      {"-5", -5},
      {"K12X", 12},
      {"", 0},
      {"-", 0},
      {"5-", 0},
      {"--5", 0},
      {"5000000000", 5000000000},
      {"9223372036854775807", 9223372036854775807},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", 0},
      {"99999999999999999999", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseNumberText(c.text), c.value) << c.text;
}

// 1900 and 2000 separate the two century rules: both divide by 100, but only 2000 divides by 400.
TEST(CalendarTest, LeapYearsAndMonthLengths) {
  EXPECT_TRUE(IsLeapYear(1992));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(1991));
  EXPECT_EQ(DaysInMonth(2, 1992), 29);
  EXPECT_EQ(DaysInMonth(2, 1900), 28);
  EXPECT_EQ(DaysInMonth(4, 1991), 30);
  EXPECT_EQ(DaysInMonth(12, 1991), 31);
}

// The month's length must be looked up after the month and year have moved: March 1 gives February
// 29 in 1992 but 28 in 1991, and January 1 lands in the year before.
TEST(CalendarTest, PreviousDayCrossesMonthAndYearEnds) {
  struct Case {
    int m, d;
    int64_t y;
    int wm, wd;
    int64_t wy;
  } cases[] = {
      {3, 1, 1992, 2, 29, 1992}, {3, 1, 1991, 2, 28, 1991},  {1, 1, 1992, 12, 31, 1991},
      {5, 1, 1991, 4, 30, 1991}, {7, 15, 1991, 7, 14, 1991},
  };
  for (const Case& c : cases) {
    // Copies are needed because PreviousDay changes its arguments in place and the row is const.
    int m = c.m, d = c.d;
    int64_t y = c.y;
    PreviousDay(m, d, y);
    EXPECT_EQ(m, c.wm);
    EXPECT_EQ(d, c.wd);
    EXPECT_EQ(y, c.wy);
  }
}

// The country's separator is used if the value contains it, otherwise "-" and then "/". In
// "12/31/91/P" the first two slashes end fields and the third starts the rest, "/P". Years below
// 80 go to the 2000s, so 79 becomes 2079 and 80 becomes 1980; "X" has no digits, reads as 0 and
// becomes 2000.
TEST(ParseDateValueTest, ExplicitDatesInEachOrder) {
  struct Case {
    int order;
    char countrySeparator;
    const char* value;
    int year, month, day;
    const char* rest;
  } cases[] = {
      {0, '-', "12-31-91", 1991, 12, 31, ""},     {0, '-', "12/31/91", 1991, 12, 31, ""},
      {0, '-', "12-31-91/P", 1991, 12, 31, "/P"}, {0, '-', "12/31/91/P/2", 1991, 12, 31, "/P/2"},
      {0, '-', "1-2-1991", 1991, 1, 2, ""},       {0, '-', "2-29-92", 1992, 2, 29, ""},
      {0, '-', "2-29-00", 2000, 2, 29, ""},       {0, '-', "1-1-5", 2005, 1, 1, ""},
      {0, '-', "1-1-80", 1980, 1, 1, ""},         {0, '-', "1-1-79", 2079, 1, 1, ""},
      {0, '-', "1-1-X", 2000, 1, 1, ""},          {1, '-', "31-12-91", 1991, 12, 31, ""},
      {1, '/', "31/12/91/P", 1991, 12, 31, "/P"}, {1, '.', "31.12.91", 1991, 12, 31, ""},
      {1, '.', "31.12.91/P", 1991, 12, 31, "/P"}, {1, '.', "31-12-91", 1991, 12, 31, ""},
      {2, '-', "91-12-31", 1991, 12, 31, ""},     {2, '-', "1991/12/31", 1991, 12, 31, ""},
  };
  for (const Case& c : cases) {
    DateResult r = Parse(c.value, Country(c.order, c.countrySeparator));
    EXPECT_EQ(r.limit.year, c.year) << c.value;
    EXPECT_EQ(r.limit.month, c.month) << c.value;
    EXPECT_EQ(r.limit.day, c.day) << c.value;
    EXPECT_EQ(r.rest, c.rest) << c.value;
  }
}

// The line is in month, day, year order whatever the country's order, with the full year and no
// leading zeros: "31.1.05" read day first gives 1,31,2005.
TEST(ParseDateValueTest, WritesTheConfirmationLine) {
  DateResult r = Parse("12/31/91/P", Country(0));
  // ASSERT rather than EXPECT, since the next line would index an empty vector if nothing was
  // written.
  ASSERT_EQ(r.written.size(), 1u);
  EXPECT_EQ(r.written[0], "m,d,y=12,31,1991");
  EXPECT_EQ(Parse("31.1.05", Country(1, '.')).written.at(0), "m,d,y=1,31,2005");
  EXPECT_EQ(Parse("TD", Country(2)).written.at(0), "m,d,y=3,1,1992");
}

// The codes count fixed numbers of days, not calendar units. LM is 31 steps, so March 1, 1992
// gives January 30; LY is 365 steps, and as that span contains February 29, 1992 it ends on March
// 2, 1991 instead of March 1.
TEST(ParseDateValueTest, ShorthandsCountBackFromTodayInEveryOrder) {
  struct Case {
    const char* code;
    platform::CalendarDate today;
    int year, month, day;
  } cases[] = {
      {"TD", {1992, 3, 1}, 1992, 3, 1},   {"YD", {1992, 3, 1}, 1992, 2, 29},
      {"YD", {1992, 1, 1}, 1991, 12, 31}, {"LW", {1992, 3, 1}, 1992, 2, 23},
      {"LW", {1992, 1, 3}, 1991, 12, 27}, {"LM", {1992, 3, 1}, 1992, 1, 30},
      {"LY", {1992, 3, 1}, 1991, 3, 2},   {"LY", {1991, 3, 1}, 1990, 3, 1},
  };
  for (int order = 0; order < 3; ++order) {
    for (const Case& c : cases) {
      DateResult r = Parse(c.code, Country(order), c.today);
      EXPECT_EQ(r.limit.year, c.year) << c.code << " order " << order;
      EXPECT_EQ(r.limit.month, c.month) << c.code << " order " << order;
      EXPECT_EQ(r.limit.day, c.day) << c.code << " order " << order;
      EXPECT_EQ(r.rest, "");
    }
  }
}

// Fewer than two separators gives the format line alone; a bad month or day gives its own message
// first and the format line second. The order decides which field is blamed: "1-0-91" read day
// first has month 0.
TEST(ParseDateValueTest, InvalidDatesGiveTheirMessages) {
  struct Case {
    int order;
    const char* value;
    std::vector<std::string> lines;
  } cases[] = {
      {0, "12-31", {"VLS error: Specify date in format MM-DD-YY."}},
      {0, "123191", {"VLS error: Specify date in format MM-DD-YY."}},
      {1, "", {"VLS error: Specify date in format DD-MM-YY."}},
      {2, "91", {"VLS error: Specify date in format YY-MM-DD."}},
      // A shorthand with an option glued on is read as an explicit date.
      {0, "LW/P", {"VLS error: Specify date in format MM-DD-YY."}},
      {0,
       "13-1-91",
       {"VLS error: Month 13 invalid; must range from 1 to 12.",
        "Specify date in format MM-DD-YY."}},
      {1,
       "1-0-91",
       {"VLS error: Month 0 invalid; must range from 1 to 12.",
        "Specify date in format DD-MM-YY."}},
      // A field beyond 32 bits reads as 0, as any failed conversion does.
      {0,
       "99999999999-1-91",
       {"VLS error: Month 0 invalid; must range from 1 to 12.",
        "Specify date in format MM-DD-YY."}},
      {0,
       "2-29-91",
       {"VLS error: Date 29 invalid; 28 days in month 2.", "Specify date in format MM-DD-YY."}},
      {2,
       "91-4-31",
       {"VLS error: Date 31 invalid; 30 days in month 4.", "Specify date in format YY-MM-DD."}},
      {1,
       "0-1-91",
       {"VLS error: Date 0 invalid; 31 days in month 1.", "Specify date in format DD-MM-YY."}},
  };
  for (const Case& c : cases) EXPECT_EQ(Failure(c.value, Country(c.order)), c.lines) << c.value;
}

TEST(ParseDateValueTest, FrenchRunsKeepTheEnglishTextsBehindTheirPrefix) {
  EXPECT_EQ(Failure("12-31", Country(1), true),
            std::vector<std::string>{"VLS erreur: Specify date in format DD-MM-YY."});
}

// DOS packed stamp: date in the high half, time in the low half.
uint32_t Stamp(int year, int month, int day, int hour = 12, int minute = 0) {
  // Year since 1980 from bit 9, month from bit 5, day in the low five bits: December 31, 1991
  // packs to 0x179F. Shifted up by 16, these are the positions the filter unpacks.
  uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  uint32_t time = static_cast<uint32_t>((hour << 11) | (minute << 5));
  return date << 16 | time;
}

// Must match the attribute bits in ranges.cpp, whose constants are private to that file.
constexpr uint8_t kR = 0x01, kH = 0x02, kS = 0x04, kD = 0x10, kA = 0x20;

TEST(PassesFiltersTest, SizeBoundsAreStrict) {
  Settings s;
  uint32_t t = Stamp(1991, 6, 1);
  EXPECT_TRUE(PassesFilters(s, kA, 0, t));
  EXPECT_TRUE(PassesFilters(s, kA, 5000000000, t)) << "no default bound hides a large file";
  // A directory here has size -1, so the default lower bound has to lie below that; setting it to
  // 0, as done further down, drops directories.
  EXPECT_TRUE(PassesFilters(s, kD, -1, t));
  s.sizeAbove = 100;
  s.sizeBelow = 200;
  EXPECT_FALSE(PassesFilters(s, kA, 100, t));
  EXPECT_TRUE(PassesFilters(s, kA, 101, t));
  EXPECT_TRUE(PassesFilters(s, kA, 199, t));
  EXPECT_FALSE(PassesFilters(s, kA, 200, t));
  Settings gt0;
  gt0.sizeAbove = 0;
  EXPECT_FALSE(PassesFilters(gt0, kD, -1, t)) << "/GT0 leaves out directories";
}

// Each row sets one of the three limits through a member pointer. Times of 0:00 and 23:59 on the
// limit's own day show that only the date part counts.
TEST(PassesFiltersTest, DateBoundsIncludeTheirDay) {
  struct Case {
    const char* what;
    DateLimit Settings::*field;
    uint32_t stamp;
    bool passes;
  } cases[] = {
      {"after, day before", &Settings::afterDate, Stamp(1991, 12, 30, 23, 59), false},
      {"after, that day", &Settings::afterDate, Stamp(1991, 12, 31, 0, 0), true},
      {"after, next year", &Settings::afterDate, Stamp(1992, 1, 1), true},
      {"after, later month earlier year", &Settings::afterDate, Stamp(1990, 12, 31), false},
      {"only, that day", &Settings::onlyDate, Stamp(1991, 12, 31, 23, 59), true},
      {"only, next day", &Settings::onlyDate, Stamp(1992, 1, 1), false},
      {"only, same day other month", &Settings::onlyDate, Stamp(1991, 11, 31), false},
      {"before, that day", &Settings::beforeDate, Stamp(1991, 12, 31, 23, 59), true},
      {"before, next day", &Settings::beforeDate, Stamp(1992, 1, 1), false},
      {"before, earlier", &Settings::beforeDate, Stamp(1980, 1, 1), true},
  };
  for (const Case& c : cases) {
    Settings s;
    s.*c.field = DateLimit{1991, 12, 31};
    EXPECT_EQ(PassesFilters(s, kA, 10, c.stamp), c.passes) << c.what;
  }
}

// Exclusion is tested first. With no required letter, hidden entries need includeHidden; with
// some, a single match is enough, so a hidden directory passes /A:D without /H. includeHidden then
// acts as one more alternative, which lets a hidden entry without the archive bit pass /A:A /H.
TEST(PassesFiltersTest, AttributesAndTheHiddenRule) {
  auto with = [](auto change) {
    Settings s;
    change(s);
    return s;
  };
  // These need names because the table below holds pointers to them.
  Settings plain;
  Settings hidden = with([](Settings& s) { s.includeHidden = true; });
  Settings noDirsH = with([](Settings& s) {
    s.attrExcluded.directory = true;
    s.includeHidden = true;
  });
  Settings dirsOnly = with([](Settings& s) { s.attrRequired.directory = true; });
  Settings roOrHidden = with([](Settings& s) {
    s.attrRequired.readOnly = true;
    s.attrRequired.hidden = true;
  });
  Settings archiveOnly = with([](Settings& s) { s.attrRequired.archive = true; });
  Settings archiveH = with([](Settings& s) {
    s.attrRequired.archive = true;
    s.includeHidden = true;
  });
  Settings systemOnly = with([](Settings& s) { s.attrRequired.system = true; });
  Settings noArchive = with([](Settings& s) { s.attrExcluded.archive = true; });
  struct Case {
    const char* what;
    const Settings* s;
    uint8_t attr;
    bool passes;
  } cases[] = {
      {"no attributes", &plain, 0, true},
      {"plain file", &plain, kA, true},
      {"hidden without /H", &plain, kA | kH, false},
      {"hidden with /H", &hidden, kA | kH, true},
      {"/A:-D /H file", &noDirsH, kA, true},
      {"/A:-D /H hidden file", &noDirsH, kA | kH, true},
      {"/A:-D /H directory", &noDirsH, kD, false},
      {"/A:D directory", &dirsOnly, kD, true},
      {"/A:D hidden directory without /H", &dirsOnly, kD | kH, true},
      {"/A:D file", &dirsOnly, kA, false},
      {"/A:RH read-only", &roOrHidden, kR | kA, true},
      {"/A:RH hidden", &roOrHidden, kH, true},
      {"/A:RH plain", &roOrHidden, kA, false},
      {"/A:A hidden archive without /H", &archiveOnly, kA | kH, true},
      {"/A:A hidden without archive", &archiveOnly, kH, false},
      {"/A:A /H hidden without archive", &archiveH, kH, true},
      {"/A:S system", &systemOnly, kS, true},
      {"/A:S plain", &systemOnly, kA, false},
      {"/A:-A archive", &noArchive, kA, false},
      {"/A:-A read-only", &noArchive, kR, true},
      {"/A:-A hidden", &noArchive, kH, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PassesFilters(*c.s, c.attr, 10, Stamp(1991, 1, 1)), c.passes) << c.what;
  }
}

// The directory has the required attribute, yet its size of -1 is not above 50, so the size bound
// alone keeps it out.
TEST(PassesFiltersTest, SizeIsCheckedBeforeAttributes) {
  Settings s;
  s.sizeAbove = 50;
  s.attrRequired.directory = true;
  EXPECT_FALSE(PassesFilters(s, kD, -1, Stamp(1991, 1, 1)));
}

}  // namespace
}  // namespace vls
