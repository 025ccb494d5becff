#include "platform/host/directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "util/run_exit.h"

namespace vls::platform {
namespace {

namespace fs = std::filesystem;

class DescriptorBudgetTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vls-budget-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    std::string path = root_;
    for (int level = 0; level < 10; ++level) {
      path += "/d" + std::to_string(level);
      fs::create_directory(path);
      std::ofstream(path + "/f.txt") << level;
    }
  }
  void TearDown() override { fs::remove_all(root_); }

  // The root, then the directories d0 to d9 below it (d0 is chain[1]), opened under `budget`.
  std::vector<std::shared_ptr<HostDir>> OpenChain(std::shared_ptr<DescriptorBudget> budget) {
    std::vector<std::shared_ptr<HostDir>> chain = {OpenRoot(root_, budget)};
    for (int level = 0; level < 10; ++level) {
      std::string name = "d" + std::to_string(level);
      chain.push_back(OpenChild(chain.back(), name, name));
    }
    return chain;
  }

  std::string root_;
};

TEST_F(DescriptorBudgetTest, OnlySoManyHoldOneAndTheOthersOpenAgainWhenUsed) {
  auto budget = std::make_shared<DescriptorBudget>(2);
  std::vector<std::shared_ptr<HostDir>> chain = OpenChain(budget);
  ASSERT_NE(chain.back(), nullptr);
  EXPECT_EQ(budget->held(), 2u);
  EXPECT_TRUE(chain[10]->Holds());
  EXPECT_FALSE(chain[0]->Holds());
  // Each opens again through the folders above it, and is the directory it was.
  for (int level : {0, 5, 1, 10, 3}) {
    struct stat st;
    ASSERT_EQ(fstatat(chain[level]->Fd(), "f.txt", &st, 0), level == 0 ? -1 : 0) << level;
    EXPECT_LE(budget->held(), 2u);
  }
  // A directory replaced by another of the same name is not taken for it.
  chain[8]->Release();
  fs::rename(root_ + "/d0/d1/d2/d3/d4/d5/d6/d7", root_ + "/moved");
  fs::create_directory(root_ + "/d0/d1/d2/d3/d4/d5/d6/d7");
  EXPECT_EQ(chain[8]->Fd(), -1);
  EXPECT_NE(chain[7]->Fd(), -1) << "the one above it is still there";
}

TEST_F(DescriptorBudgetTest, OutOfDescriptorsRoomIsMadeOrTheRunEnds) {
  auto budget = std::make_shared<DescriptorBudget>(100);
  std::vector<std::shared_ptr<HostDir>> chain = OpenChain(budget);
  EXPECT_EQ(budget->held(), 11u);
  bool readAheadDropped = false;
  budget->SetHooks(nullptr, [&] { return !std::exchange(readAheadDropped, true); });
  // An open that fails for want of descriptors five times over: read-ahead goes first, then
  // the directories used longest ago, never the one kept.
  int failures = 5;
  auto attempt = [&] {
    errno = EMFILE;
    return failures-- <= 0;
  };
  EXPECT_TRUE(budget->WithRoom(attempt, chain[0].get()));
  EXPECT_TRUE(readAheadDropped);
  EXPECT_EQ(budget->held(), 7u);
  EXPECT_TRUE(chain[0]->Holds());
  EXPECT_FALSE(chain[1]->Holds());
  // Any other failure is the caller's.
  EXPECT_FALSE(budget->WithRoom([] {
    errno = ENOENT;
    return false;
  }));
  // With nothing left to let go of, the run ends with the system's word for it.
  try {
    budget->WithRoom([] {
      errno = EMFILE;
      return false;
    });
    ADD_FAILURE() << "the run goes on";
  } catch (const RunExit& exit) {
    EXPECT_EQ(exit.code, 1);
    EXPECT_EQ(exit.standardError, "vls: Too many open files");
  }
  EXPECT_EQ(budget->held(), 0u);
}

size_t OpenDescriptorCount() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST_F(DescriptorBudgetTest, DescriptorsLeftToCloseLaterAreClosedWhenRoomIsWanted) {
  if (PoolThreads() == 0) GTEST_SKIP() << "one processor: descriptors are closed at once";
  size_t before = OpenDescriptorCount();
  auto budget = std::make_shared<DescriptorBudget>(1000);
  // Thirty walks down the chain and back: 330 directories opened and let go of.
  for (int walk = 0; walk < 30; ++walk) ASSERT_NE(OpenChain(budget).back(), nullptr);
  EXPECT_LE(OpenDescriptorCount(), before + budget->waitingToClose());
  // A process out of descriptors first closes what waits, and tries again.
  int attempts = 0;
  EXPECT_TRUE(budget->WithRoom([&] {
    errno = EMFILE;
    return ++attempts == 2;
  }));
  EXPECT_EQ(OpenDescriptorCount(), before);
  EXPECT_FALSE(budget->CloseWaiting());
}

TEST_F(DescriptorBudgetTest, PoolThreadsThatHelpTheCloserLeaveNothingOpen) {
  if (PoolThreads() == 0) GTEST_SKIP() << "one processor: descriptors are closed at once";
  size_t before = OpenDescriptorCount();
  auto budget = std::make_shared<DescriptorBudget>(1000);
  std::atomic<bool> stop{false};
  std::atomic<size_t> helped{0};
  std::vector<std::thread> helpers;
  for (int t = 0; t < 4; ++t) {
    helpers.emplace_back([&] {
      while (!stop.load()) {
        if (HelpTheCloser()) ++helped;
      }
    });
  }
  for (int walk = 0; walk < 300; ++walk) ASSERT_NE(OpenChain(budget).back(), nullptr);
  EXPECT_LE(OpenDescriptorCount(), before + budget->waitingToClose());
  stop.store(true);
  for (std::thread& helper : helpers) helper.join();
  // Whatever they were at is done before this returns.
  budget->CloseWaiting();
  EXPECT_EQ(OpenDescriptorCount(), before) << helped.load() << " batches helped with";
}

// A large directory has its metadata read while its short names are made: every entry still
// comes out as a read of its own gives it, with the name a table of the same names gives it.
TEST(DirScanTest, ALargeDirectoryReadWhileItsNamesAreMadeGivesEveryEntryAsItIs) {
  char pattern[] = "/tmp/vls-scan-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string root = pattern;
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) {
    names.push_back("long-file-name-" + std::to_string(i) + ".data");
    std::ofstream(root + "/" + names.back()) << std::string(static_cast<size_t>(i % 97), 'x');
  }
  fs::create_directory(root + "/a-directory");
  fs::create_symlink(names[5], root + "/a-link");
  fs::create_symlink("nowhere", root + "/a-dangling-link");
  names.insert(names.end(), {"a-directory", "a-link", "a-dangling-link"});
  std::shared_ptr<HostDir> dir = OpenRoot(root, nullptr);
  ASSERT_NE(dir, nullptr);
  std::shared_ptr<DirScan> scan = DirScan::Read(dir);
  ASSERT_NE(scan, nullptr);
  DirTable expected;
  expected.Assign(names);
  const DirTable& table = scan->table();
  ASSERT_EQ(table.size(), expected.size());
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table.host(i));
    EXPECT_EQ(table.host(i), expected.host(i));
    EXPECT_EQ(table.dos(i), expected.dos(i));
    EntryMeta read = ReadEntryMeta(dir->Fd(), table.host(i), table.type(i));
    EntryMeta meta = scan->Meta(i);
    EXPECT_EQ(meta.size, read.size);
    EXPECT_EQ(meta.time, read.time);
    EXPECT_EQ(meta.attr, read.attr);
    EXPECT_EQ(meta.link, read.link);
    EXPECT_EQ(meta.gone, read.gone);
    EXPECT_TRUE(meta.described);
  }
  scan.reset();
  dir.reset();
  fs::remove_all(root);
}

}  // namespace
}  // namespace vls::platform
