#include "util/shell_match.h"

#include <fnmatch.h>
#include <gtest/gtest.h>

#include <string>

namespace vls {
namespace {

// Every pair is checked against the C library's own matcher with the shell's rule for a
// leading dot, which agrees with the shell on ASCII names.
TEST(ShellMatchTest, AgreesWithTheSystemMatcherOnAsciiNames) {
  const char* patterns[] = {"*.tar.gz", "*config*", "*.html", "a?c",   "[ab]*",  "[!ab]*",
                            "[^a]*",    "[a-c]x",   "[]]",    "[!]]x", "x[",     "\\*",
                            "a\\?c",    "*",        ".*",     "?*",    "*.[ch]", "[.]x",
                            "**a**",    "a*b*c",    "[z-a]",  "\\.x",  "[[:digit:]]*",
                            "[![:alpha:]]*", "*[[:upper:]]", "[[:alnum:]_]x", "[[:punct:]]"};
  const char* names[] = {"pkg.tar.gz", "config.h", "myconfig", "page.html", "page.htm", "abc",
                         "a.c",        "bx",       "]",        "ax",        "qx",       "x[",
                         "*",          "a?c",      ".hidden",  ".x",        "x",        "main.c",
                         "util.h",     "aXbYc",    "",         "aa",
                         "1st",        "_x",       "README"};
  for (const char* p : patterns) {
    for (const char* n : names) {
      bool expected = fnmatch(p, n, FNM_PERIOD) == 0;
      EXPECT_EQ(ShellMatch(p, n), expected) << "pattern " << p << " name " << n;
    }
  }
}

TEST(ShellMatchTest, CharactersAreUtf8AndCaseCounts) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"caf?.txt", "caf\u00e9.txt", true},  // one character of two bytes
      {"caf[\u00e8-\u00ea].txt", "caf\u00e9.txt", true},
      {"*.TXT", "caf\u00e9.txt", false},
      {"*.txt", "a\xff.txt", true},  // a byte that is no UTF-8 is still one character
      {"a?.txt", "a\xff.txt", true},
      {"\u00e9*", "\u00c9t\u00e9", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ShellMatch(c.pattern, c.name), c.match) << c.pattern;
}

TEST(ShellMatchTest, WildcardsAreStarQuestionAndClosedSets) {
  EXPECT_TRUE(HasShellWildcard("*.tar.gz"));
  EXPECT_TRUE(HasShellWildcard("file?.c"));
  EXPECT_TRUE(HasShellWildcard("a[12].c"));
  EXPECT_FALSE(HasShellWildcard("a[.c"));
  EXPECT_FALSE(HasShellWildcard("a\\*.c"));
  EXPECT_FALSE(HasShellWildcard("CMakeLists.txt"));
}

}  // namespace
}  // namespace vls
