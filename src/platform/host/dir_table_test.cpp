#include "platform/host/dir_table.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

// Enough names that a directory on ext4 is read in parts by the pool; elsewhere in one
// reading, which the test then only compares with itself.
TEST(DirTable, ALargeDirectoryReadInPartsHoldsEveryNameOnce) {
  char pattern[] = "/tmp/vls-dirtable-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string root = pattern;
  // Names of many lengths, some of them cut to the same aliases, and one of a byte that is
  // not ASCII.
  std::vector<std::string> made = {"caf\xc3\xa9.txt", "b", "ba", "bab", "babe", "babel",
                                   "babels", "babeles", "babelesq", "babelesqu", "z\xff"};
  for (int k = 0; k < 9000; ++k) {
    made.push_back(k % 3 == 0   ? "long file name " + std::to_string(k) + ".text"
                   : k % 3 == 1 ? "F" + std::to_string(k)
                                : "x" + std::to_string(k) + ".c");
  }
  for (const std::string& name : made) std::ofstream(root + "/" + name).put('x');
  std::filesystem::create_directory(root + "/sub");
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  DirTable whole;
  ASSERT_TRUE(whole.LoadAt(fd));
  ASSERT_EQ(whole.size(), made.size() + 1);
  for (size_t i = 1; i < whole.size(); ++i) ASSERT_LT(whole.host(i - 1), whole.host(i));
  auto expectSame = [&whole](const DirTable& parts, const char* how) {
    ASSERT_EQ(parts.size(), whole.size()) << how;
    for (size_t i = 0; i < whole.size(); ++i) {
      ASSERT_EQ(parts.host(i), whole.host(i)) << how;
      ASSERT_EQ(parts.dos(i), whole.dos(i)) << how;
      ASSERT_EQ(parts.type(i), whole.type(i)) << how;
    }
  };
  DirTable parts;
  ASSERT_TRUE(parts.LoadAt(fd, nullptr, DirTable::kInParts));
  expectSame(parts, "in parts");
  // With no descriptor to spare, the parts the pool could not open are read on the one given.
  struct rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  struct rlimit tight = limit;
  tight.rlim_cur = static_cast<rlim_t>(fd) + 1;
  std::vector<int> filling;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  for (int more; (more = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) filling.push_back(more);
  DirTable starved;
  bool read = starved.LoadAt(fd, nullptr, DirTable::kInParts);
  for (int more : filling) close(more);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  ASSERT_TRUE(read);
  expectSame(starved, "without descriptors");
  close(fd);
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace vls::platform
