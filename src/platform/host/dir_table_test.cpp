#include "platform/host/dir_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace vls::platform {
namespace {

TEST(DirTable, IsTheSameWhateverTheReadingOrder) {
  std::vector<std::string> names = {"zeta-long-name.c",  "Readme", "README", "alpha-long-name.c",
                                    "alpha-long-name.h", "x"};
  DirTable first;
  first.Assign(names);
  std::reverse(names.begin(), names.end());
  DirTable second;
  second.Assign(names);
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first.host(i), second.host(i));
    EXPECT_EQ(first.dos(i), second.dos(i));
  }
}

TEST(DirTable, FindsShortAndLongNamesInAnyCase) {
  DirTable table;
  table.Assign({"CMakeLists.txt", "Downloads", "descript.ion", "Readme", "README"});
  // Asked often enough, the table indexes its short names; the answers stay the same.
  for (int round = 0; round < 3; ++round) {
    ASSERT_NE(table.Find("cmakel~1.txt"), DirTable::npos);
    EXPECT_EQ(table.host(table.Find("cmakel~1.txt")), "CMakeLists.txt");
    ASSERT_NE(table.Find("DOWNLOADS"), DirTable::npos);
    EXPECT_EQ(table.dos(table.Find("DOWNLOADS")), "DOWNLO~1");
    ASSERT_NE(table.Find("DESCRIPT.ION"), DirTable::npos);
    EXPECT_EQ(table.host(table.Find("DESCRIPT.ION")), "descript.ion");
    // Of two host names that differ only in case, the first in byte order answers to it.
    ASSERT_NE(table.Find("readme"), DirTable::npos);
    EXPECT_EQ(table.host(table.Find("readme")), "README");
    EXPECT_EQ(table.Find("NOTHERE"), DirTable::npos);
  }
  ASSERT_NE(table.FindHost("Readme"), DirTable::npos);
  EXPECT_EQ(table.dos(table.FindHost("Readme")), "README~2");
  EXPECT_EQ(table.FindHost("Readm"), DirTable::npos);
}

TEST(DirTable, ANameOfALengthNoHostNameHasIsFoundOnlyAsAnAlias) {
  // A folder of long names: the description files' names have a length none of them has.
  std::vector<std::string> names = {"ab.txt"};
  for (int k = 1; k <= 200; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "file%06d.dat", k);
    names.push_back(name);
  }
  DirTable table;
  table.Assign(names);
  for (int round = 0; round < 5; ++round) {
    EXPECT_EQ(table.Find("DESCRIPT.ION"), DirTable::npos);
    EXPECT_EQ(table.Find("FILES.BBS"), DirTable::npos);
    ASSERT_NE(table.Find("file00~1.dat"), DirTable::npos);
    EXPECT_EQ(table.host(table.Find("FILE00~1.DAT")), "file000001.dat");
    ASSERT_NE(table.Find("FILE000200.DAT"), DirTable::npos);
    EXPECT_EQ(table.dos(table.Find("file000200.dat")), table.dos(200));
    ASSERT_NE(table.Find("AB.TXT"), DirTable::npos);
    EXPECT_EQ(table.host(table.Find("AB.TXT")), "ab.txt");
  }
}

}  // namespace
}  // namespace vls::platform
