#include "platform/host/read_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace vls::platform {
namespace {

// Counts how often each piece is done.
class CountingJob : public PooledJob {
 public:
  explicit CountingJob(size_t pieces) : PooledJob(pieces), done_(pieces) {}
  std::vector<std::atomic<int>>& done() { return done_; }

 protected:
  void DoPiece(size_t piece) override { done_[piece].fetch_add(1); }

 private:
  std::vector<std::atomic<int>> done_;
};

TEST(ReadPool, EveryPieceIsDoneOnceWhoeverDoesIt) {
  for (bool urgent : {false, true}) {
    std::vector<std::shared_ptr<CountingJob>> jobs;
    for (size_t pieces : {1u, 2u, 17u, 1000u}) {
      jobs.push_back(std::make_shared<CountingJob>(pieces));
      PostToPool(jobs.back(), urgent);
    }
    // The owner finishing a job does what no pool thread has taken, and waits for the rest.
    for (const auto& job : jobs) {
      job->Finish();
      for (const std::atomic<int>& count : job->done()) ASSERT_EQ(count.load(), 1);
    }
  }
}

TEST(ReadPool, WithoutThePoolTheOwnerDoesEverything) {
  // Not posted at all, as with one processor: Finish alone does the work.
  CountingJob job(50);
  job.Finish();
  for (const std::atomic<int>& count : job.done()) EXPECT_EQ(count.load(), 1);
}

TEST(ReadPool, ACancelledJobStartsNoMorePieces) {
  auto job = std::make_shared<CountingJob>(100000);
  PostToPool(job, false);
  job->Cancel();
  // Nothing runs after Cancel has returned, so the counts stay as they are.
  int before = 0;
  for (const std::atomic<int>& count : job->done()) before += count.load();
  job->Finish();
  int after = 0;
  for (const std::atomic<int>& count : job->done()) {
    EXPECT_LE(count.load(), 1);
    after += count.load();
  }
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace vls::platform
