#include "platform/host/prefetch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/read_pool.h"

namespace vls::platform {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> HostNames(const DirScan& scan) {
  std::vector<std::string> names;
  for (size_t i = 0; i < scan.table().size(); ++i) names.emplace_back(scan.table().host(i));
  return names;
}

class PrefetcherTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vls-prefetch-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  // "same", "changed" and "removed" in `dir` (below the root), each holding one file.
  void MakeThree(const std::string& dir) {
    for (const char* name : {"same", "changed", "removed"}) {
      fs::create_directories(root_ + dir + "/" + name);
      std::ofstream(root_ + dir + "/" + name + "/old.txt") << "x";
    }
  }
  // Changes "changed" and removes "removed".
  void ChangeTwo(const std::string& dir) {
    std::ofstream(root_ + dir + "/changed/new.txt") << "y";
    fs::remove_all(root_ + dir + "/removed");
  }
  static void Configure(Prefetcher& prefetcher) {
    // Under the sanitizers a reading can take longer than the listing waits for it.
    prefetcher.SetPatience(std::chrono::seconds(10));
    // Every reading is looked at again, however new.
    prefetcher.SetFreshness(std::chrono::microseconds(0));
  }
  std::string root_;
};

TEST_F(PrefetcherTest, TakesOverOnlyADirectoryThatIsUnchanged) {
  if (PoolThreads() == 0) GTEST_SKIP() << "one processor: nothing is read ahead";
  MakeThree("/t");
  // Only a directory left alone for a while is read ahead: a change within the granularity
  // of its times could not be told apart.
  sleep(3);
  std::shared_ptr<HostDir> t = OpenRoot(root_ + "/t");
  ASSERT_NE(t, nullptr);
  std::shared_ptr<DirScan> scan = DirScan::Read(t);
  ASSERT_NE(scan, nullptr);
  ASSERT_EQ(HostNames(*scan), (std::vector<std::string>{"changed", "removed", "same"}));
  Prefetcher prefetcher;
  Configure(prefetcher);
  for (size_t i = 0; i < 3; ++i) scan->Meta(i);  // the listing of the parent describes them
  prefetcher.Walking(scan);
  // Changed after the reading was asked for, whether or not it has run yet.
  ChangeTwo("/t");

  std::shared_ptr<DirScan> taken;
  std::shared_ptr<HostDir> same = prefetcher.Take(t, "same", "SAME", taken);
  ASSERT_NE(same, nullptr);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(HostNames(*taken), std::vector<std::string>{"old.txt"});
  EXPECT_TRUE(taken->HasMeta(0)) << "its metadata was read ahead as well";
  EXPECT_EQ(prefetcher.Take(t, "changed", "CHANGED", taken), nullptr);
  EXPECT_EQ(prefetcher.Take(t, "removed", "REMOVED", taken), nullptr);
  EXPECT_EQ(prefetcher.Take(t, "same", "SAME", taken), nullptr) << "taken once";

  // A directory made just now is not read ahead at all.
  fs::create_directories(root_ + "/t/fresh");
  scan = DirScan::Read(t);
  ASSERT_EQ(HostNames(*scan).front(), "changed");
  for (size_t i = 0; i < scan->table().size(); ++i) scan->Meta(i);
  Prefetcher another;
  another.SetFreshness(std::chrono::microseconds(0));
  another.Walking(scan);
  EXPECT_EQ(another.Take(t, "fresh", "FRESH", taken), nullptr);
}

TEST_F(PrefetcherTest, ADirectoryReadBelowAReadingAheadIsTakenOnlyUnchanged) {
  if (PoolThreads() == 0) GTEST_SKIP() << "one processor: nothing is read ahead";
  // The readings ahead of "a"'s subdirectories begin from what "a"'s own reading found of
  // them, rather than from a look of their own.
  MakeThree("/t/a");
  sleep(3);
  std::shared_ptr<HostDir> t = OpenRoot(root_ + "/t");
  ASSERT_NE(t, nullptr);
  std::shared_ptr<DirScan> scan = DirScan::Read(t);
  ASSERT_NE(scan, nullptr);
  scan->Meta(0);
  Prefetcher prefetcher;
  Configure(prefetcher);
  prefetcher.Walking(scan);
  std::shared_ptr<DirScan> aScan;
  std::shared_ptr<HostDir> a = prefetcher.Take(t, "a", "A", aScan);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(aScan, nullptr);
  EXPECT_EQ(HostNames(*aScan), (std::vector<std::string>{"changed", "removed", "same"}));
  // Changed after "a" was read, whether or not their own readings have run yet.
  ChangeTwo("/t/a");

  std::shared_ptr<DirScan> taken;
  std::shared_ptr<HostDir> same = prefetcher.Take(a, "same", "SAME", taken);
  ASSERT_NE(same, nullptr) << "the stamp of a reading and that of a look are the same";
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(HostNames(*taken), std::vector<std::string>{"old.txt"});
  EXPECT_TRUE(taken->HasMeta(0));
  EXPECT_EQ(prefetcher.Take(a, "changed", "CHANGED", taken), nullptr);
  EXPECT_EQ(prefetcher.Take(a, "removed", "REMOVED", taken), nullptr);
}

}  // namespace
}  // namespace vls::platform
