#pragma once
// The date and size bounds of the options and the filter that every directory entry passes
// before it is listed: /GT and /LT bound the size, /AFT, /ONLY and /BEF the date, and the /A
// letters require or exclude attributes.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/clock.h"
#include "present/country.h"
#include "present/messages.h"
#include "records/settings.h"

namespace vls {

// Receives the confirmation line ("m,d,y=12,31,1991") that each date option writes.
using DateLineWriter = std::function<void(const std::string&)>;

// Keeps only the digits and minus signs of `text` and reads them as a signed 64-bit number;
// 0 when that fails (nothing left, a misplaced minus, overflow).
int64_t ParseNumberText(const std::string& text);

// True for years divisible by 4, except centuries not divisible by 400.
bool IsLeapYear(int64_t year);
// The number of days in `month` (1 to 12) of `year`.
int DaysInMonth(int month, int64_t year);
// Steps one day back in place, across month and year ends.
void PreviousDay(int& month, int& day, int64_t& year);

// Reads the value of /BEF, /AFT or /ONLY (upper case, the text after the switch name): an
// explicit date in the country's order, or TD, YD, LW, LM or LY counted back from `today`.
// An option glued behind the date ("/P" in 12-31-91/P) is left in `rest`, which is emptied
// first. Writes the "m,d,y=" line through `writeLine`. An invalid date ends the run (RunExit,
// code 1) with the date messages.
DateLimit ParseDateValue(const std::string& value, const CountrySettings& country,
                         const Language& language, const platform::CalendarDate& today,
                         std::string& rest, const DateLineWriter& writeLine);

// True when an entry with DOS attribute byte `attr`, `size` and packed DOS stamp `time`
// passes the size bounds, the date bounds and the attribute filter of `s`.
bool PassesFilters(const Settings& s, uint8_t attr, int64_t size, uint32_t time);

}  // namespace vls
