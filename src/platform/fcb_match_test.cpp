/*
 * Checks the padded forms by themselves, then runs raw patterns against raw names through
 * conversion and comparison together.
 */
#include "platform/fcb_match.h"

#include <gtest/gtest.h>

namespace vls::platform {
namespace {

TEST(FcbMatch, Forms) {
  EXPECT_EQ(FcbName("README.TXT"), "README  TXT");
  EXPECT_EQ(FcbName("A"), "A          ");
  EXPECT_EQ(FcbName(".."), "..         ");
  EXPECT_EQ(FcbPattern("*.*"), "???????????");
  // Without a dot the extension stays blank, which is why "*" refuses README.TXT in the table
  // below.
  EXPECT_EQ(FcbPattern("*"), "????????   ");
  // The "x" after the star is dropped, as the star has already filled the name field.
  EXPECT_EQ(FcbPattern("r*x.t*"), "R???????T??");
  EXPECT_EQ(FcbPattern("longfilename.text"), "LONGFILETEX");
}

struct MatchCase {
  const char* pattern;
  const char* name;
  bool matches;
};

class FcbMatchTable : public testing::TestWithParam<MatchCase> {};

TEST_P(FcbMatchTable, Matches) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(FcbMatches(FcbPattern(c.pattern), FcbName(c.name)), c.matches)
      << c.pattern << " against " << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FcbMatchTable,
    testing::Values(MatchCase{"*.*", "README.TXT", true}, MatchCase{"*.*", "README", true},
                    MatchCase{"*.*", ".", true}, MatchCase{"*.*", "..", true},
                    MatchCase{"*", "README", true}, MatchCase{"*", "README.TXT", false},
                    MatchCase{"*.TXT", "A.TXT", true}, MatchCase{"*.txt", "A.TXT", true},
                    MatchCase{"*.TXT", "A.TX", false}, MatchCase{"*.T", "A.TXT", false},
                    MatchCase{"*.T*", "A.TXT", true}, MatchCase{"A?.*", "A.TXT", true},
                    MatchCase{"A?.*", "AB.C", true}, MatchCase{"A?.*", "ABC.C", false},
                    MatchCase{"???", "AB", true}, MatchCase{"README", "README", true},
                    MatchCase{"README", "README.TXT", false}, MatchCase{"*X.TXT", "ABC.TXT", true},
                    MatchCase{"CMAKELISTS.TXT", "CMAKELIS.TXT", true}, MatchCase{".", ".", true},
                    MatchCase{".", "..", false}, MatchCase{"", "A", false}));

TEST(FcbMatch, Wildcards) {
  EXPECT_TRUE(HasWildcards("*.TXT"));
  EXPECT_TRUE(HasWildcards("A?"));
  EXPECT_FALSE(HasWildcards("README.TXT"));
}

}  // namespace
}  // namespace vls::platform
