#pragma once
// A small pool of threads that read file metadata ahead of the one thread that lists. Nothing
// outside the platform layer sees a thread: work goes in as jobs split into pieces, any thread
// may do any piece once, and the thread that needs a result does the work itself when no pool
// thread has come to it yet. With one processor there is no pool thread at all.
#include <atomic>
#include <cstddef>
#include <memory>

namespace vls::platform {

class PooledJob {
 public:
  virtual ~PooledJob() = default;
  PooledJob(const PooledJob&) = delete;
  PooledJob& operator=(const PooledJob&) = delete;

  // Does pieces that no thread has taken yet, until none are left or the job is cancelled.
  // `more` is called once when this thread has taken a piece and others remain, so that
  // another thread can be called in.
  template <typename More>
  void Work(More more);
  // Does the pieces no thread has taken, then waits for the ones other threads are at: on
  // return the whole job is done, unless it was cancelled.
  void Finish();
  // Stops the job: no piece starts from now on, and the call returns once no thread is inside
  // one, so that nothing the job points to is touched afterwards.
  void Cancel();

 protected:
  explicit PooledJob(size_t pieces) : pieces_(pieces) {}
  virtual void DoPiece(size_t piece) = 0;

 private:
  size_t pieces_;
  std::atomic<size_t> next_{0};
  std::atomic<bool> cancelled_{false};
  std::atomic<int> busy_{0};
};

template <typename More>
void PooledJob::Work(More more) {
  // Counted in before the cancel flag is read, so that Cancel either sees this thread inside
  // or this thread sees the flag.
  busy_.fetch_add(1);
  bool called = false;
  while (!cancelled_.load()) {
    size_t piece = next_.fetch_add(1);
    if (piece >= pieces_) break;
    if (!called && piece + 1 < pieces_) {
      called = true;
      more();
    }
    DoPiece(piece);
  }
  if (busy_.fetch_sub(1) == 1) busy_.notify_all();
}

// The number of pool threads there may be besides the listing's own: none when the process
// may run on one processor only.
size_t PoolThreads();

// Queues `job` for the pool, ahead of the jobs queued before when `urgent` and after them
// otherwise. Does nothing when the pool has no threads; the job's
// owner then does all of the work itself. One thread is woken, and each thread that finds
// more pieces than it takes wakes the next, so that the poster pays for one wake-up at most.
void PostToPool(std::shared_ptr<PooledJob> job, bool urgent);

}  // namespace vls::platform
