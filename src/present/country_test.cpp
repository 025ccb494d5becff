/*
 * Checks the country table by a few rows that differ from the defaults, and the choice of locale
 * variable by setting all three for each case.
 */
#include "present/country.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace vls {
namespace {

TEST(CountryTest, TerritoriesPickDosCountryInformation) {
  CountrySettings fr = CountryForTerritory("FR");
  EXPECT_EQ(fr.countryCode, 33);
  EXPECT_EQ(fr.dateOrder, 1);
  EXPECT_EQ(fr.thousandsSeparator, ' ');
  EXPECT_EQ(fr.dateSeparator, '.');
  EXPECT_TRUE(fr.clock24);
  CountrySettings se = CountryForTerritory("SE");
  EXPECT_EQ(se.dateOrder, 2);
  EXPECT_EQ(se.timeSeparator, '.');
  // This row has unusual separators, an apostrophe for thousands and a comma for time, so a mix-up
  // of fields would show.
  CountrySettings ch = CountryForTerritory("CH");
  EXPECT_EQ(ch.thousandsSeparator, '\'');
  EXPECT_EQ(ch.timeSeparator, ',');
  CountrySettings unknown = CountryForTerritory("ZZ");
  EXPECT_EQ(unknown.countryCode, 1);
  EXPECT_FALSE(unknown.clock24);
}

TEST(CountryTest, LocaleVariablesInOrder) {
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* territory;
  };
  // An empty string stands for a variable that does not count. In the "C" row LC_ALL wins and
  // yields no territory, although LANG has one.
  const Case cases[] = {
      {"", "", "fr_FR.UTF-8", "FR"},
      {"de_DE", "", "fr_FR.UTF-8", "DE"},
      {"", "nl_NL@euro", "en_US", "NL"},
      {"C", "", "fr_FR", ""},
      {"", "", "", ""},
      {"", "", "POSIX", ""},
  };
  for (const auto& c : cases) {
    // The last argument, 1, overwrites values inherited from the environment, which could
    // otherwise decide the result.
    setenv("LC_ALL", c.lcAll, 1);
    setenv("LC_MESSAGES", c.lcMessages, 1);
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(LocaleTerritory(), c.territory) << c.lcAll << "|" << c.lcMessages << "|" << c.lang;
  }
  // The environment belongs to the whole process, so the last row's values are removed for
  // whatever runs next.
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  unsetenv("LANG");
}

}  // namespace
}  // namespace vls
