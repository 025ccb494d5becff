/*
 * Checks how host file names become 8.3 names, both against fixed answers and by comparing two
 * routes to the same answer. A table of small directories goes through the string overload of
 * AssignShortNames, and two larger runs follow how the stem shrinks as alias numbers gain digits.
 * IsShortName is tested directly on valid and invalid names. The last test feeds generated names
 * one at a time to the packed overload and uses KeptShortName as the reference. Inputs are listed
 * or built in byte order without duplicates, because AssignShortNames requires that and numbers
 * aliases in that order.
 */
#include "platform/alias.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace vls::platform {
namespace {

// One directory: expected[i] is the short name of hostNames[i], and `what` is printed when the
// case fails.
struct AliasCase {
  const char* what;
  std::vector<std::string> hostNames;  // in byte order
  std::vector<std::string> expected;
};

class AliasTable : public testing::TestWithParam<AliasCase> {};

TEST_P(AliasTable, AssignsShortNames) {
  const AliasCase& c = GetParam();
  EXPECT_EQ(AssignShortNames(c.hostNames), c.expected) << c.what;
}

// In the shared-name case, FOO~1 and foo~1 meet after upper-casing, so both are released. "f o o"
// may then take FOO~1, while "fo o" skips FOO~2, which is kept, and gets FOO~3. The released pair
// have the five-byte base FOO~1 and become FOO~1~1 and FOO~1~2. The split literals before "ber"
// and "BER" are needed because b and e are hex digits and would otherwise be read as part of the
// escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, AliasTable,
    testing::Values(AliasCase{"an 8.3 name is upper-cased",
                              {"Makefile", "readme.txt"},
                              {"MAKEFILE", "README.TXT"}},
                    AliasCase{"too long", {"CMakeLists.txt"}, {"CMAKEL~1.TXT"}},
                    AliasCase{"long extension", {"index.html"}, {"INDEX~1.HTM"}},
                    AliasCase{"several dots: the last one splits",
                              {"a.b.c", "archive.tar.gz"},
                              {"AB~1.C", "ARCHIV~1.GZ"}},
                    AliasCase{"leading dot", {".bashrc", ".x.txt"}, {"BASHRC~1", "X~1.TXT"}},
                    AliasCase{"only dots", {"..."}, {"_~1"}},
                    AliasCase{"trailing dot", {"foo."}, {"FOO~1"}},
                    AliasCase{"blanks vanish, refused characters become _",
                              {"a+b=c.txt", "my file.txt"},
                              {"A_B_C~1.TXT", "MYFILE~1.TXT"}},
                    AliasCase{"a clash after upper-casing aliases both",
                              {"README", "readme"},
                              {"README~1", "README~2"}},
                    AliasCase{"numbers go up in byte order of the host names",
                              {"longname1.txt", "longname2.txt", "longname3.txt"},
                              {"LONGNA~1.TXT", "LONGNA~2.TXT", "LONGNA~3.TXT"}},
                    AliasCase{"a real name is never taken by an alias",
                              {"CMAKEL~1.TXT", "CMakeLists.txt"},
                              {"CMAKEL~1.TXT", "CMAKEL~2.TXT"}},
                    AliasCase{"a name two entries share is free for an alias, a kept one not",
                              {"FOO~1", "FOO~2", "f o o", "fo o", "foo~1"},
                              {"FOO~1~1", "FOO~2", "FOO~1", "FOO~3", "FOO~1~2"}},
                    AliasCase{"UTF-8 that code page 437 has stays",
                              {"caf\xC3\xA9.txt",
                               "\xC3\xBC"
                               "ber"},
                              {"CAF\x90.TXT",
                               "\x9A"
                               "BER"}},
                    AliasCase{"UTF-8 that code page 437 lacks becomes _ and needs an alias",
                              {"\xE6\x97\xA5\xE6\x9C\xAC.txt"},
                              {"__~1.TXT"}},
                    AliasCase{"bytes that are not UTF-8", {"caf\xE9.txt"}, {"CAF_~1.TXT"}},
                    AliasCase{"control characters", {"a\tb"}, {"A_B~1"}}));

TEST(Alias, TenthAliasShortensTheBase) {
  std::vector<std::string> names;
  // Two-digit suffixes keep the names in byte order without a sort.
  for (int i = 10; i < 21; ++i) names.push_back("longname" + std::to_string(i) + ".txt");
  std::vector<std::string> dos = AssignShortNames(names);
  EXPECT_EQ(dos[8], "LONGNA~9.TXT");
  // Number 10 with its tilde takes three of the eight characters, leaving five for the stem, so
  // LONGNA becomes LONGN.
  EXPECT_EQ(dos[9], "LONGN~10.TXT");
  EXPECT_EQ(dos[10], "LONGN~11.TXT");
}

TEST(Alias, ShortNameRules) {
  EXPECT_TRUE(IsShortName("A"));
  EXPECT_TRUE(IsShortName("12345678.ABC"));
  EXPECT_TRUE(IsShortName("~$!#.{}@"));
  EXPECT_FALSE(IsShortName(""));
  EXPECT_FALSE(IsShortName("123456789"));
  EXPECT_FALSE(IsShortName("A.ABCD"));
  EXPECT_FALSE(IsShortName("A."));
  EXPECT_FALSE(IsShortName(".A"));
  // The split is at the first dot here, so the second one lands in the extension and is refused.
  EXPECT_FALSE(IsShortName("A.B.C"));
  EXPECT_FALSE(IsShortName("A B"));
  EXPECT_FALSE(IsShortName("A[1]"));
}

TEST(Alias, ManyClashingNamesShrinkTheirStemToFitTheNumber) {
  std::vector<std::string> names;
  for (int i = 0; i < 20000; ++i) names.push_back("longfilename" + std::to_string(100000 + i));
  std::sort(names.begin(), names.end());
  std::vector<std::string> dos = AssignShortNames(names);
  EXPECT_EQ(dos.front(), "LONGFI~1");
  EXPECT_EQ(dos.back(), "LO~20000");
  // Index 9998 holds number 9999, the last with four digits: 8 - 5 leaves three stem characters.
  // Five digits leave two, as in LO~20000.
  EXPECT_EQ(dos[9998], "LON~9999");
}

// A directory's names are judged in one pass where they are printable ASCII: each keeps its
// own name exactly when KeptShortName gives it one, and then that name.
TEST(Alias, ADirectoryKeepsTheNamesKeptShortNameKeeps) {
  // The two multi-byte pieces differ: code page 437 has the first character but lacks the second,
  // which converts to "_". The plain "_" checks that a real underscore is not mistaken for such a
  // loss.
  const std::vector<std::string> pieces = {"a", "Z", "1", ".", "~", "+", " ", "\x01", "\x7f",
                                           "\xc3\xa9", "\xe2\x82\xac", "_"};
  std::vector<std::string> names;
  // Every name of up to three pieces, then names of every length around the 8.3 limits.
  std::vector<std::string> shorter = {""};
  for (int length = 1; length <= 3; ++length) {
    std::vector<std::string> longer;
    for (const std::string& start : shorter) {
      for (const std::string& piece : pieces) longer.push_back(start + piece);
    }
    // The copy has to come before the move, which empties `longer`.
    names.insert(names.end(), longer.begin(), longer.end());
    shorter = std::move(longer);
  }
  // The same names on every run: the engine's output is fixed by the standard.
  std::mt19937 random(7);
  for (int k = 0; k < 20000; ++k) {
    std::string name;
    // Counts pieces, not bytes, so names run from empty to well past the 12 bytes a ShortName
    // holds.
    size_t length = random() % 16;
    for (size_t i = 0; i < length; ++i) {
      // Mostly letters and one dot, so that many names come near the limits.
      uint32_t pick = random() % 64;
      name += pick < 40 ? "b" : pick < 50 ? "." : pieces[pick % pieces.size()];
    }
    names.push_back(name);
  }
  for (const std::string& name : names) {
    // One name needs two offsets, its start and its end. Being alone in its directory it cannot
    // clash, so own[0] depends on the name itself.
    uint32_t starts[2] = {0, static_cast<uint32_t>(name.size())};
    std::vector<ShortName> out;
    std::vector<uint8_t> own;
    AssignShortNames(PackedNames{name.data(), starts, 1}, out, &own);
    std::string kept = KeptShortName(name);
    ASSERT_EQ(own[0] != 0, !kept.empty()) << name;
    // Without its own name the entry holds an alias, which KeptShortName never returns for it.
    if (own[0]) {
      EXPECT_EQ(out[0].view(), kept) << name;
    }
  }
}

}  // namespace
}  // namespace vls::platform
