/*
 * Supplies the current calendar date, taken from VLS_TODAY when that parses and otherwise from the
 * system clock in local time.
 */
#include "platform/clock.h"

#include <cstdlib>

namespace vls::platform {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `count` digits from `text` at `pos`.
bool Digits(const char* text, int pos, int count, int& value) {
  value = 0;
  for (int i = 0; i < count; ++i) {
    char c = text[pos + i];
    if (!IsDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

int MonthLength(int month, int year) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A century year is a leap year only when 400 divides it: February has 29 days in 2000 but 28 in
  // 1900.
  bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

bool ParseFixedDay(const char* text, CalendarDate& out) {
  if (!text) return false;
  int year = 0, month = 0, day = 0;
  // The text is read strictly as YYYY-MM-DD; the terminating NUL stops Digits early.
  for (int i = 0; i < 10; ++i) {
    // Ten characters without a NUL keep the read of text[10] below inside the string.
    if (text[i] == '\0') return false;
  }
  if (text[10] != '\0' || text[4] != '-' || text[7] != '-') return false;
  if (!Digits(text, 0, 4, year) || !Digits(text, 5, 2, month) || !Digits(text, 8, 2, day)) {
    return false;
  }
  // The month is checked first because MonthLength uses it as an index into its table of twelve.
  if (month < 1 || month > 12 || day < 1 || day > MonthLength(month, year)) return false;
  out = {year, month, day};
  return true;
}

CalendarDate LocalDate(std::time_t moment) {
  std::tm parts{};
  // A failed conversion gives the default date, 1980-01-01.
  if (!localtime_r(&moment, &parts)) return {};
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
}

CalendarDate Today() {
  CalendarDate fixed;
  if (ParseFixedDay(std::getenv("VLS_TODAY"), fixed)) return fixed;
  return LocalDate(std::time(nullptr));
}

}  // namespace vls::platform
