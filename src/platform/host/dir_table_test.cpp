#include "platform/host/dir_table.h"

#include <gtest/gtest.h>

#include <algorithm>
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
  ASSERT_EQ(first.entries().size(), second.entries().size());
  for (size_t i = 0; i < first.entries().size(); ++i) {
    EXPECT_EQ(first.entries()[i].host, second.entries()[i].host);
    EXPECT_EQ(first.entries()[i].dos, second.entries()[i].dos);
  }
}

TEST(DirTable, FindsShortAndLongNamesInAnyCase) {
  DirTable table;
  table.Assign({"CMakeLists.txt", "Downloads", "descript.ion", "Readme", "README"});
  ASSERT_NE(table.Find("cmakel~1.txt"), nullptr);
  EXPECT_EQ(table.Find("cmakel~1.txt")->host, "CMakeLists.txt");
  ASSERT_NE(table.Find("DOWNLOADS"), nullptr);
  EXPECT_EQ(table.Find("DOWNLOADS")->dos, "DOWNLO~1");
  ASSERT_NE(table.Find("DESCRIPT.ION"), nullptr);
  EXPECT_EQ(table.Find("DESCRIPT.ION")->host, "descript.ion");
  // Of two host names that differ only in case, the first in byte order answers to it.
  ASSERT_NE(table.Find("readme"), nullptr);
  EXPECT_EQ(table.Find("readme")->host, "README");
  EXPECT_EQ(table.Find("NOTHERE"), nullptr);
  ASSERT_NE(table.FindHost("Readme"), nullptr);
  EXPECT_EQ(table.FindHost("Readme")->dos, "README~2");
}

}  // namespace
}  // namespace vls::platform
