/*
 * Derives the country's number, date and time forms from the locale variables of the environment.
 * LocaleTerritory extracts the territory letters, and CountryForTerritory looks them up in a fixed
 * table.
 */
#include "present/country.h"

#include <cstdlib>

namespace vls {
namespace {

// The fields after `territory` are handed to CountrySettings by position, so their order must
// agree with that struct.
struct CountryRow {
  const char* territory;
  uint8_t code;
  int order;
  char thousands, decimal, date, time;
  bool clock24;
};

// DOS's own country information for the territories a locale can name.
constexpr CountryRow kCountries[] = {
    {"US", 1, 0, ',', '.', '-', ':', false},  {"NL", 31, 1, '.', ',', '-', ':', true},
    {"BE", 32, 1, '.', ',', '/', ':', true},  {"FR", 33, 1, ' ', ',', '.', ':', true},
    {"ES", 34, 1, '.', ',', '/', ':', true},  {"IT", 39, 1, '.', ',', '/', '.', true},
    {"CH", 41, 1, '\'', '.', '.', ',', true}, {"GB", 44, 1, ',', '.', '/', ':', true},
    {"DK", 45, 1, '.', ',', '-', '.', true},  {"SE", 46, 2, ' ', ',', '-', '.', true},
    {"NO", 47, 1, '.', ',', '.', ':', true},  {"DE", 49, 1, '.', ',', '.', '.', true},
    {"JP", 81, 2, ',', '.', '-', ':', true},
};

}  // namespace

CountrySettings CountryForTerritory(const std::string& territory) {
  for (const auto& row : kCountries) {
    // The comparison is exact and expects upper case, which LocaleTerritory supplies.
    if (territory == row.territory) {
      return {row.code, row.order, row.thousands, row.decimal, row.date, row.time, row.clock24};
    }
  }
  // The struct's own defaults equal the US row, so an empty or unlisted territory gets the same
  // settings as "US".
  return CountrySettings{};
}

std::string LocaleTerritory() {
  const char* name = nullptr;
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(var);
    // The first non-empty variable decides even if it names no territory: LC_ALL=C hides
    // LANG=fr_FR, and the result is empty.
    if (value && *value) {
      name = value;
      break;
    }
  }
  if (!name) return {};
  std::string locale(name);
  size_t underscore = locale.find('_');
  if (underscore == std::string::npos) return {};
  std::string territory;
  for (size_t i = underscore + 1; i < locale.size(); ++i) {
    char c = locale[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    // The first character that is no letter ends the territory: "nl_NL@euro" gives "NL".
    if (c < 'A' || c > 'Z') break;
    territory += c;
  }
  return territory;
}

CountrySettings ReadCountrySettings() { return CountryForTerritory(LocaleTerritory()); }

}  // namespace vls
