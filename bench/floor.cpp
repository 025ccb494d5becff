// The floor of a directory walk on this machine: every directory read with getdents64 and each
// entry given one statx, on N threads, printing nothing. A listing can do no less work than
// this, so its time over the floor's is the time of its own code.
//
//   floor [-j THREADS] [-c] PATH...
//
// -j sets the thread count (default: the processors this process may run on); -c prints the
// number of entries seen on standard error. Symbolic links are not followed, as a walk that
// must not loop would not follow them.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct LinuxDirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

class Queue {
 public:
  void Push(std::string path) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      paths_.push_back(std::move(path));
      ++pending_;
    }
    ready_.notify_one();
  }
  // The next directory to read; false when every directory has been read.
  bool Pop(std::string& path) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return !paths_.empty() || pending_ == 0; });
    if (paths_.empty()) return false;
    path = std::move(paths_.back());
    paths_.pop_back();
    return true;
  }
  void Done() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--pending_ == 0) ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> paths_;
  long pending_ = 0;  // directories pushed and not yet read through
};

std::atomic<long> entries{0};

void ReadDirectory(const std::string& path, Queue& queue) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  alignas(8) static thread_local char buffer[1 << 16];
  long seen = 0;
  for (;;) {
    long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      auto* d = reinterpret_cast<LinuxDirent64*>(buffer + at);
      at += d->d_reclen;
      const char* name = d->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      struct statx st;
      if (statx(fd, name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &st) != 0) continue;
      ++seen;
      if (S_ISDIR(st.stx_mode)) queue.Push(path + "/" + name);
    }
  }
  close(fd);
  entries += seen;
}

}  // namespace

int main(int argc, char** argv) {
  cpu_set_t cpus;
  int threads = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
  bool count = false;
  int opt;
  while ((opt = getopt(argc, argv, "j:c")) != -1) {
    if (opt == 'j') threads = std::atoi(optarg);
    else if (opt == 'c') count = true;
    else return 2;
  }
  if (optind >= argc || threads < 1) {
    std::fprintf(stderr, "usage: floor [-j THREADS] [-c] PATH...\n");
    return 2;
  }
  Queue queue;
  for (int i = optind; i < argc; ++i) queue.Push(argv[i]);
  auto work = [&queue] {
    std::string path;
    while (queue.Pop(path)) {
      ReadDirectory(path, queue);
      queue.Done();
    }
  };
  std::vector<std::thread> pool;
  for (int i = 1; i < threads; ++i) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  if (count) std::fprintf(stderr, "%ld entries\n", entries.load());
  return 0;
}
