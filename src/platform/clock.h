#pragma once
// Today's date as the system clock gives it in local time. The date shorthands of the options
// (today, yesterday, last week ...) are counted from it, so tests need a day they can fix:
// VLS_TODAY=YYYY-MM-DD, read here and nowhere else, stands in for the clock.
#include <ctime>

namespace vls::platform {

struct CalendarDate {
  int year = 1980;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
};

// Today in local time, or the day VLS_TODAY names when it holds a valid YYYY-MM-DD date.
CalendarDate Today();
// The date a VLS_TODAY value names; false when it is not a valid YYYY-MM-DD date.
bool ParseFixedDay(const char* text, CalendarDate& out);
// The local calendar date of a moment.
CalendarDate LocalDate(std::time_t moment);

}  // namespace vls::platform
