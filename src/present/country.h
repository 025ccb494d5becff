#pragma once
// The country's date, time and number forms, as DOS reports them for the current country.
#include <cstdint>
#include <string>

namespace vls {

struct CountrySettings {
  uint8_t countryCode = 1;
  int dateOrder = 0;  // 0 month-day-year, 1 day-month-year, 2 year-month-day
  char thousandsSeparator = ',';
  char decimalSeparator = '.';
  char dateSeparator = '-';
  char timeSeparator = ':';
  bool clock24 = false;
};

// The country for a locale territory ("FR", "DE", ...); the United States for any other.
CountrySettings CountryForTerritory(const std::string& territory);
// The territory of the locale in force: the letters after "_" in the first set and non-empty
// of LC_ALL, LC_MESSAGES and LANG.
std::string LocaleTerritory();
// The country of the locale in force.
CountrySettings ReadCountrySettings();

}  // namespace vls
