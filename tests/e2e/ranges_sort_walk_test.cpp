// Filters, sorting and the tree walk through the built program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace vls_e2e {
namespace {

// Runs the built program over a small tree, W with a subdirectory SUB, and compares the rows it
// prints with fixed text. The three plain files are chosen so that name, size and date each order
// them differently (A B C, A C B and B A C), which shows which key was used. Run fixes both drive
// D and the current date, so relative dates give the same result on any day. The row constants
// repeat the sizes and dates of SetUp and must change together with them.
class RangesSortWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fx.Dir("W", "1991-06-01 09:00");
    fx.File("W/B.TXT", 300, "1991-12-30 10:00");
    fx.File("W/A.DOC", 100, "1991-12-31 11:00");
    fx.File("W/C.TXT", 200, "1992-01-01 12:00");
    fx.File("W/.HIDDEN", 5, "1990-01-01 00:00");
    fx.Dir("W/SUB", "1990-05-05 05:05");
    fx.File("W/SUB/IN.TXT", 7, "1990-05-05 05:05");
    // Adding IN.TXT moved SUB's modification time, which kSub prints, so the directories are dated
    // only after their contents exist.
    fx.Touch("W/SUB", "1990-05-05 05:05");
    fx.Touch("W", "1991-06-01 09:00");
  }
  Result Run(const std::vector<std::string>& args) {
    return RunVls(args, fx.root() + "/W",
                  {{"VLS_DRIVE_D", fx.root()}, {"VLS_TODAY", "1992-01-01"}});
  }
  Fixture fx;
};

const char kB[] = "B        TXT       300 12-30-91  10:00a\n";
const char kA[] = "A        DOC       100 12-31-91  11:00a\n";
const char kC[] = "C        TXT       200 01-01-92  12:00p\n";
const char kSub[] = "SUB          <DIR>     05-05-90   5:05a\n";

TEST_F(RangesSortWalkTest, SortKeysAndReverse) {
  struct Case {
    std::string order;
    std::string out;
  };
  // In /O:E-N the minus applies to the name alone: DOC comes before TXT, then C before B within
  // TXT.
  const Case cases[] = {
      {"/ON", std::string(kA) + kB + kC},
      {"/O:-D", std::string(kC) + kA + kB},
      {"/O:S", std::string(kA) + kC + kB},
      {"/O:E-N", std::string(kA) + kC + kB},
  };
  for (const auto& c : cases) {
    Result r = Run({"/NH", "/NF", c.order, "*.DOC", "AND", "*.TXT"});
    EXPECT_EQ(r.out, c.out) << c.order;
  }
  // Joined to another specification by AND, SUB is listed as an entry of W and not opened as a
  // directory.
  EXPECT_EQ(Run({"/NH", "/NF", "/O:G-N", "/A:-H", "B*", "AND", "SUB"}).out, std::string(kSub) + kB);
}

TEST_F(RangesSortWalkTest, SizeDateAndAttributeFilters) {
  // /LT is exclusive: B, at exactly 300 bytes, is left out and only C with 200 remains.
  EXPECT_EQ(Run({"/NH", "/NF", "/GT150", "/LT300"}).out, kC);
  EXPECT_EQ(Run({"/NH", "/NF", "/ONLY12-31-91"}).out, std::string("m,d,y=12,31,1991\n") + kA);
  // Yesterday is counted from VLS_TODAY, giving 12-31-91, and the day itself is included: A is
  // listed, B from the day before is not. The date as understood is printed ahead of the rows.
  EXPECT_EQ(Run({"/NH", "/NF", "/AFTYD", "/A:-D"}).out,
            std::string("m,d,y=12,31,1991\n") + kA + kC);
  EXPECT_EQ(Run({"/NH", "/NF", "/A:D", "S*"}).out, kSub);
  // A leading dot makes a file hidden, so it needs /H; the dot is dropped from the DOS name, which
  // then gets ~1.
  EXPECT_EQ(Run({"/NH", "/NF", "/H", "HIDDEN"}).out, "HIDDEN~1             5 01-01-90  12:00a\n");
  EXPECT_EQ(Run({"/NH", "/NF", "HIDDEN"}).out, "");
  // The limit applies to what is left after the directories are filtered out: A and B are kept, C
  // is cut.
  EXPECT_EQ(Run({"/NH", "/NF", "/1ST2", "/A:-D"}).out, std::string(kA) + kB);
  // February 30 does not exist, so the date is refused with code 1.
  Result bad = Run({"/BEF2-30-91"});
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.out.substr(0, 10), "VLS error:");
}

TEST_F(RangesSortWalkTest, SortsTwoThousandEntries) {
  // More than DOS's sort held; the names come out in reverse byte order of their digits.
  for (int i = 0; i < 2000; ++i) fx.File("W/SUB/F" + std::to_string(i), 0, "2000-01-01 00:00");
  Result r =
      RunVls({"/NH", "/NF", "/O:-N", "F*"}, fx.root() + "/W/SUB", {{"VLS_DRIVE_D", fx.root()}});
  std::vector<std::string> names;
  for (size_t at = 0; at < r.out.size();) {
    size_t end = r.out.find('\n', at);
    names.push_back(r.out.substr(at, r.out.find(' ', at) - at));
    at = end + 1;
  }
  // Stops the test here on a wrong count, because front() and back() need a non-empty list.
  ASSERT_EQ(names.size(), 2000u) << r.out.substr(0, 200);
  // Names compare as text, not as numbers: F999 sorts above F1999 because 9 is greater than 1.
  EXPECT_EQ(names.front(), "F999");
  EXPECT_EQ(names.back(), "F0");
  EXPECT_TRUE(std::is_sorted(names.rbegin(), names.rend()));
  EXPECT_EQ(r.code, 0);
}

TEST_F(RangesSortWalkTest, WalkListsEachDirectoryWithItsOwnFooter) {
  // The link leads from SUB back to W. The expected text shows each directory once, so the walk
  // must not follow it.
  ASSERT_EQ(symlink("..", (fx.root() + "/W/SUB/UP").c_str()), 0);
  Result r = Run({"/S", "/NT", "/NV", "/A:-D", "*.TXT", "AND", "UP"});
  EXPECT_TRUE(
      OutputMatches("\n"
                    " Directory of  D:\\W\\*.TXT AND UP*.* \n\n" +
                        std::string(kB) + kC +
                        "        2 File(s)        500 bytes\n"
                        "{FREE} bytes free\n"
                        "\n"
                        " Directory of  D:\\W\\SUB\\*.TXT AND UP*.* \n\n"
                        "IN       TXT         7 05-05-90   5:05a\n"
                        "        1 File(s)          7 bytes\n"
                        "{FREE} bytes free\n",
                    r.out))
      << r.out;
  EXPECT_EQ(r.code, 0);
  // Without header and footer the rows of two directories still never share a line.
  Result rows = Run({"/S", "/NH", "/NF", "/3", "*.TXT"});
  EXPECT_EQ(rows.out,
            "B        TXT    1K        C        TXT    1K        \n"
            "IN       TXT    1K        \n");
  // W itself has no match and adds neither a row nor a "File not found" line.
  Result bare = Run({"/S", "/NH", "/NF", "IN.TXT"});
  EXPECT_EQ(bare.out, "IN       TXT         7 05-05-90   5:05a\n");
}

}  // namespace
}  // namespace vls_e2e
