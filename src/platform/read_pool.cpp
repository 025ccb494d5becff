#include "platform/read_pool.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace vls::platform {
namespace {

// More threads than this gain nothing on a local disk, where each read is a short system
// call, and are plenty to keep several requests in flight on a network file system.
constexpr size_t kMaxThreads = 8;

// A pool thread that finds no work waits this long for more before it sleeps: a listing
// hands out a job per directory, and a wake-up from sleep costs more than such a wait.
constexpr auto kLinger = std::chrono::microseconds(200);

class Pool {
 public:
  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  void Post(std::shared_ptr<PooledJob> job) {
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Threads start when first needed, so that a run that never reads ahead has none.
      if (threads_.empty()) {
        for (size_t i = 0; i < PoolThreads(); ++i) threads_.emplace_back([this] { Serve(); });
      }
      jobs_.push_back(std::move(job));
      queued_.fetch_add(1);
      wake = sleeping_ > 0 && lingering_.load() == 0;
    }
    if (wake) wake_.notify_one();
  }

 private:
  // Another thread for the job at the front, when one is asleep and none is about to look.
  void CallIn() {
    if (lingering_.load() > 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (sleeping_ > 0) wake_.notify_one();
  }

  // Waits briefly for a job without sleeping; true when one may be there.
  bool Linger() {
    lingering_.fetch_add(1);
    bool found = SpinUntil([this] { return queued_.load(std::memory_order_relaxed) > 0; }, kLinger);
    lingering_.fetch_sub(1);
    return found;
  }

  void Serve() {
    for (;;) {
      std::shared_ptr<PooledJob> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (jobs_.empty() && !stopping_) {
          lock.unlock();
          Linger();
          lock.lock();
        }
        ++sleeping_;
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        --sleeping_;
        if (stopping_) return;
        job = jobs_.front();
      }
      job->Work([this] { CallIn(); });
      // Work returns only when every piece has been taken, so the job can leave the queue.
      std::lock_guard<std::mutex> lock(mutex_);
      if (!jobs_.empty() && jobs_.front() == job) {
        jobs_.pop_front();
        queued_.fetch_sub(1);
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<PooledJob>> jobs_;
  std::vector<std::thread> threads_;
  std::atomic<int> queued_{0};     // jobs_.size(), for lingering threads to watch
  std::atomic<int> lingering_{0};  // threads waiting for work without sleeping
  int sleeping_ = 0;               // threads asleep on wake_
  bool stopping_ = false;
};

Pool& ThePool() {
  static Pool pool;
  return pool;
}

}  // namespace

void PooledJob::Cancel() {
  cancelled_.store(true);
  for (int busy = busy_.load(); busy != 0; busy = busy_.load()) busy_.wait(busy);
}

void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

size_t PoolThreads() {
  static const size_t threads = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return cpus <= 1 ? size_t{0} : std::min(static_cast<size_t>(cpus), kMaxThreads);
  }();
  return threads;
}

void PostToPool(std::shared_ptr<PooledJob> job) {
  if (PoolThreads() == 0) return;
  ThePool().Post(std::move(job));
}

}  // namespace vls::platform
