#include "driver/ranges.h"

#include <cstdint>

#include <limits>
#include <vector>

#include "util/run_exit.h"
#include "util/text.h"

namespace vls {
namespace {

constexpr uint8_t kReadOnly = 0x01;
constexpr uint8_t kHidden = 0x02;
constexpr uint8_t kSystem = 0x04;
constexpr uint8_t kDirectory = 0x10;
constexpr uint8_t kArchive = 0x20;

const char* const kDateFormatNames[3] = {"MM-DD-YY", "DD-MM-YY", "YY-MM-DD"};

// The shorthand codes and how many days each goes back from today.
struct Shorthand {
  const char* code;
  int daysBack;
};
constexpr Shorthand kShorthands[] = {{"TD", 0}, {"YD", 1}, {"LW", 7}, {"LM", 31}, {"LY", 365}};

// The line that names the date form the user must type: "Specify date in format MM-DD-YY."
std::string FormatLine(const CountrySettings& country) {
  int order = country.dateOrder >= 0 && country.dateOrder <= 2 ? country.dateOrder : 0;
  return std::string("Specify date in format ") + kDateFormatNames[order] + ".";
}

// Ends the run with the error prefix on `first` and, when given, a second line of its own.
[[noreturn]] void DateError(const Language& language, const std::string& first,
                            const std::string& second) {
  std::vector<std::string> lines{"VLS " + language.Text(MsgError) + ": " + first};
  if (!second.empty()) lines.push_back(second);
  throw RunExit{lines, 1};
}

// The separator between the fields of `x`, or 0 when it has none.
char ChooseSeparator(const std::string& x, char countrySeparator) {
  if (countrySeparator != '\0' && x.find(countrySeparator) != std::string::npos) {
    return countrySeparator;
  }
  if (x.find('-') != std::string::npos) return '-';
  if (x.find('/') != std::string::npos) return '/';
  return '\0';
}

// A date field as a signed 32-bit number: one that does not fit reads as 0, as a failed
// conversion does, so the message names 0 rather than a number no date could hold.
int64_t DateFieldNumber(const std::string& text) {
  int64_t n = ParseNumberText(text);
  return n < INT32_MIN || n > INT32_MAX ? 0 : n;
}

// Takes the text before the next `separator` off the front of `x`, the separator too.
bool TakeField(std::string& x, char separator, int64_t& field) {
  size_t at = x.find(separator);
  if (at == std::string::npos) return false;
  field = DateFieldNumber(x.substr(0, at));
  x.erase(0, at + 1);
  return true;
}

struct ParsedDate {
  int64_t year = 0;
  int64_t month = 0;
  int64_t day = 0;
};

// Counts back from today for a shorthand code; false when `x` is not one.
bool ReadShorthand(const std::string& x, const platform::CalendarDate& today, ParsedDate& out) {
  for (const Shorthand& s : kShorthands) {
    if (x != s.code) continue;
    int month = today.month, day = today.day;
    int64_t year = today.year;
    for (int i = 0; i < s.daysBack; ++i) PreviousDay(month, day, year);
    out = {year, month, day};
    return true;
  }
  return false;
}

// Reads the three fields of an explicit date in the country's order; a glued option goes to
// `rest`.
ParsedDate ReadExplicitDate(std::string x, const CountrySettings& country, const Language& language,
                            std::string& rest) {
  char separator = ChooseSeparator(x, country.dateSeparator);
  int64_t f1 = 0, f2 = 0, f3 = 0;
  if (separator == '\0' || !TakeField(x, separator, f1) || !TakeField(x, separator, f2)) {
    DateError(language, FormatLine(country), "");
  }
  size_t slash = x.find('/');
  if (slash != std::string::npos) {
    f3 = DateFieldNumber(x.substr(0, slash));
    rest = x.substr(slash);
  } else {
    f3 = DateFieldNumber(x);
  }
  ParsedDate d;
  switch (country.dateOrder) {
    case 1:
      d = {f3, f2, f1};
      break;
    case 2:
      d = {f1, f2, f3};
      break;
    default:
      d = {f3, f1, f2};
      break;
  }
  // A year below 1900 is a two-digit year: 80 to 99 are the 1900s, the rest the 2000s.
  if (d.year < 1900) d.year += d.year >= 80 ? 1900 : 2000;
  return d;
}

void CheckDate(const ParsedDate& d, const CountrySettings& country, const Language& language) {
  if (d.month < 1 || d.month > 12) {
    DateError(language, "Month " + DecimalText(d.month) + " invalid; must range from 1 to 12.",
              FormatLine(country));
  }
  int length = DaysInMonth(static_cast<int>(d.month), d.year);
  if (d.day < 1 || d.day > length) {
    DateError(language,
              "Date " + DecimalText(d.day) + " invalid; " + DecimalText(length) +
                  " days in month " + DecimalText(d.month) + ".",
              FormatLine(country));
  }
}

// Packed DOS date fields.
int StampYear(uint32_t time) { return 1980 + static_cast<int>(time >> 25); }
int StampMonth(uint32_t time) { return static_cast<int>((time >> 21) & 0x0F); }
int StampDay(uint32_t time) { return static_cast<int>((time >> 16) & 0x1F); }

// Orders a stamp's date against a limit: negative before, 0 the same day, positive after.
int CompareDay(uint32_t time, const DateLimit& limit) {
  int year = StampYear(time), month = StampMonth(time), day = StampDay(time);
  if (year != limit.year) return year < limit.year ? -1 : 1;
  if (month != limit.month) return month < limit.month ? -1 : 1;
  if (day != limit.day) return day < limit.day ? -1 : 1;
  return 0;
}

bool AnyFlag(const AttrFlags& f) {
  return f.readOnly || f.directory || f.hidden || f.system || f.archive;
}

bool PassesDates(const Settings& s, uint32_t time) {
  if (s.afterDate.active() && CompareDay(time, s.afterDate) < 0) return false;
  if (s.onlyDate.active() && CompareDay(time, s.onlyDate) != 0) return false;
  if (s.beforeDate.active() && CompareDay(time, s.beforeDate) > 0) return false;
  return true;
}

bool HasExcluded(const AttrFlags& x, uint8_t attr) {
  return (x.readOnly && (attr & kReadOnly)) || (x.directory && (attr & kDirectory)) ||
         (x.hidden && (attr & kHidden)) || (x.system && (attr & kSystem)) ||
         (x.archive && (attr & kArchive));
}

// The required letters are alternatives: one matching attribute lets the entry through.
bool HasRequired(const Settings& s, uint8_t attr) {
  const AttrFlags& r = s.attrRequired;
  return ((attr & kHidden) && (s.includeHidden || r.hidden)) ||
         (r.readOnly && (attr & kReadOnly)) || (r.directory && (attr & kDirectory)) ||
         (r.system && (attr & kSystem)) || (r.archive && (attr & kArchive));
}

}  // namespace

int64_t ParseNumberText(const std::string& text) {
  std::string kept;
  for (char c : text) {
    if ((c >= '0' && c <= '9') || c == '-') kept += c;
  }
  size_t pos = 0;
  bool negative = !kept.empty() && kept[0] == '-';
  if (negative) pos = 1;
  if (pos >= kept.size()) return 0;
  int64_t value = 0;
  for (; pos < kept.size(); ++pos) {
    if (kept[pos] == '-') return 0;
    int digit = kept[pos] - '0';
    // Accumulating towards the negative side reaches the most negative number too.
    if (value < (std::numeric_limits<int64_t>::min() + digit) / 10) return 0;
    value = value * 10 - digit;
  }
  if (negative) return value;
  if (value == std::numeric_limits<int64_t>::min()) return 0;
  return -value;
}

bool IsLeapYear(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int month, int64_t year) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

void PreviousDay(int& month, int& day, int64_t& year) {
  if (--day > 0) return;
  if (--month == 0) {
    month = 12;
    --year;
  }
  day = DaysInMonth(month, year);
}

DateLimit ParseDateValue(const std::string& value, const CountrySettings& country,
                         const Language& language, const platform::CalendarDate& today,
                         std::string& rest, const DateLineWriter& writeLine) {
  rest.clear();
  ParsedDate d;
  if (!ReadShorthand(value, today, d)) d = ReadExplicitDate(value, country, language, rest);
  CheckDate(d, country, language);
  DateLimit limit;
  // A year outside what the record holds would wrap; every DOS stamp lies far inside it, so
  // the nearest end keeps the comparison's outcome.
  limit.year = static_cast<uint16_t>(d.year < 0 ? 0 : d.year > 65535 ? 65535 : d.year);
  limit.month = static_cast<uint16_t>(d.month);
  limit.day = static_cast<uint16_t>(d.day);
  if (writeLine) {
    writeLine("m,d,y=" + DecimalText(limit.month) + "," + DecimalText(limit.day) + "," +
              DecimalText(limit.year));
  }
  return limit;
}

bool PassesFilters(const Settings& s, uint8_t attr, int64_t size, uint32_t time) {
  if (!(s.sizeAbove < size && size < s.sizeBelow)) return false;
  if (!PassesDates(s, time)) return false;
  if (HasExcluded(s.attrExcluded, attr)) return false;
  if (!AnyFlag(s.attrRequired)) return !(attr & kHidden) || s.includeHidden;
  return HasRequired(s, attr);
}

}  // namespace vls
