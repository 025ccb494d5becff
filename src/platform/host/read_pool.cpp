#include "platform/host/read_pool.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace vls::platform {
namespace {

// A thread for every processor besides the listing's own keeps every processor busy reading
// while the listing writes; more than this would only wait on each other.
constexpr size_t kMaxThreads = 63;

// Never destroyed: its threads wait for work until the process ends. Ended one by one, each
// would give its stack back to the system, every time stopping all the other processors to
// flush their view of the memory, for milliseconds at the end of every run.
class Pool {
 public:
  void Post(std::shared_ptr<PooledJob> job, bool urgent) {
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Threads start when first needed, so that a run that never reads ahead has none. A
      // thread the system refuses is one fewer: the owners of the jobs do what is left.
      if (!started_) {
        started_ = true;
        StartThreads();
      }
      if (threads_.empty()) return;
      if (urgent) {
        jobs_.push_front(std::move(job));
      } else {
        jobs_.push_back(std::move(job));
      }
      // A thread awake and between jobs takes the job at once; waking another costs the
      // poster more than that. Threads at work may be at it for long.
      size_t between = threads_.size() - sleeping_ - working_;
      wake = sleeping_ > 0 && jobs_.size() > between;
    }
    if (wake) wake_.notify_one();
  }

 private:
  // Starts the threads. One the system refuses (no memory for its stack, a limit on threads)
  // is one fewer: the owners of the jobs do what is left. The threads take no signal, so that
  // every signal reaches the listing's thread, which waits for keys and answers them.
  void StartThreads() {
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    try {
      threads_.reserve(PoolThreads());
      for (size_t i = 0; i < PoolThreads(); ++i) threads_.emplace_back([this] { Serve(); });
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }

  // Another thread for the job at the front, when one is asleep.
  void CallIn() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (sleeping_ > 0) wake_.notify_one();
  }

  void Serve() {
    for (;;) {
      std::shared_ptr<PooledJob> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ++sleeping_;
        wake_.wait(lock, [this] { return !jobs_.empty(); });
        --sleeping_;
        job = jobs_.front();
        ++working_;
      }
      job->Work([this] { CallIn(); });
      // Work returns only when every piece has been taken, so the job can leave the queue;
      // an urgent job may have been put in front of it meanwhile.
      std::lock_guard<std::mutex> lock(mutex_);
      --working_;
      auto it = std::find(jobs_.begin(), jobs_.end(), job);
      if (it != jobs_.end()) jobs_.erase(it);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<PooledJob>> jobs_;
  std::vector<std::thread> threads_;
  size_t sleeping_ = 0;  // threads asleep on wake_
  size_t working_ = 0;   // threads inside a job
  bool started_ = false;
};

Pool& ThePool() {
  static Pool* const pool = new Pool;
  return *pool;
}

}  // namespace

void PooledJob::Finish() {
  Work([] {});
  for (int busy = busy_.load(); busy != 0; busy = busy_.load()) busy_.wait(busy);
}

void PooledJob::Cancel() {
  cancelled_.store(true);
  for (int busy = busy_.load(); busy != 0; busy = busy_.load()) busy_.wait(busy);
}

size_t PoolThreads() {
  static const size_t threads = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return cpus <= 1 ? size_t{0} : std::min(static_cast<size_t>(cpus) - 1, kMaxThreads);
  }();
  return threads;
}

void PostToPool(std::shared_ptr<PooledJob> job, bool urgent) {
  if (PoolThreads() == 0) return;
  ThePool().Post(std::move(job), urgent);
}

}  // namespace vls::platform
