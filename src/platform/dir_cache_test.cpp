/*
 * Checks when DirTableCache hands out a kept table and when it reads the directory again, using a
 * temporary directory for each test. Comparing the returned pointers shows whether a table was
 * reused.
 */
#include "platform/dir_cache.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <filesystem>
#include <fstream>

namespace vls::platform {
namespace {

namespace fs = std::filesystem;

class DirTableCacheTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vls_dir_cache_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::ofstream(dir_ + "/CMakeLists.txt") << "x";
  }
  void TearDown() override { fs::remove_all(dir_); }
  void AgeDirectory() {
    // The directory must look long unchanged, or Get would not keep its table; SetUp has just
    // changed it by creating a file.
    struct timeval times[2] = {{1614834368, 0}, {1614834368, 0}};
    ASSERT_EQ(utimes(dir_.c_str(), times), 0);
  }

  std::string dir_;
};

TEST_F(DirTableCacheTest, ReusesTheTableOfAnUnchangedDirectory) {
  AgeDirectory();
  DirTableCache cache;
  auto first = cache.Get(dir_);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(cache.Get(dir_), first);
}

TEST_F(DirTableCacheTest, ReadsAgainAfterAChange) {
  AgeDirectory();
  DirTableCache cache;
  auto first = cache.Get(dir_);
  ASSERT_NE(first, nullptr);
  // The new file moves the directory's modification time, so the kept signature no longer matches.
  std::ofstream(dir_ + "/CMakeCache.txt") << "y";
  auto second = cache.Get(dir_);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(second->entries().size(), 2u);
  EXPECT_EQ(second->entries()[0].dos, "CMAKEC~1.TXT");
}

TEST_F(DirTableCacheTest, NeverKeepsARecentlyChangedDirectory) {
  DirTableCache cache;
  auto first = cache.Get(dir_);
  ASSERT_NE(first, nullptr);
  // `first` is still held, so a different pointer proves a second table was built.
  EXPECT_NE(cache.Get(dir_), first);
  EXPECT_EQ(cache.Get(dir_ + "/none"), nullptr);
}

}  // namespace
}  // namespace vls::platform
