// The floor of a directory walk on this machine: every directory read with getdents64 and each
// entry given one statx, on N threads, printing nothing. A listing can do no less work than
// this, so its time over the floor's is the time of its own code.
//
//   floor [-j THREADS] [-c] PATH...
//
// -j sets the thread count (default: the processors this process may run on); -c prints the
// number of entries seen on standard error. Symbolic links are not followed, as a walk that
// must not loop would not follow them. The names of one directory are read by one thread (a
// directory has one read position), and its statx calls are shared out among the threads in
// pieces, so that one large directory keeps every thread busy as a tree of small ones does.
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
#include <memory>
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

// Entries one thread gives statx at a time from a large directory.
constexpr size_t kPiece = 512;

// The names of one directory, read whole; its descriptor closes when the last piece is done.
struct Names {
  ~Names() { close(fd); }
  int fd = -1;
  std::string path;
  std::vector<char> bytes;     // the names, each ended by a 0 byte
  std::vector<uint32_t> at;    // where each name begins in `bytes`
};

// One piece of work: a directory to read (no names yet), or entries [begin, end) to stat.
struct Task {
  std::string path;
  std::shared_ptr<Names> names;
  size_t begin = 0, end = 0;
};

class Queue {
 public:
  void Push(Task task) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back(std::move(task));
      ++pending_;
    }
    ready_.notify_one();
  }
  // The next piece of work; false when all of it is done.
  bool Pop(Task& task) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return !tasks_.empty() || pending_ == 0; });
    if (tasks_.empty()) return false;
    task = std::move(tasks_.back());
    tasks_.pop_back();
    return true;
  }
  void Done() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--pending_ == 0) ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Task> tasks_;
  long pending_ = 0;  // tasks pushed and not yet done
};

std::atomic<long> entries{0};

void StatPiece(const Names& names, size_t begin, size_t end, Queue& queue) {
  long seen = 0;
  for (size_t i = begin; i < end; ++i) {
    const char* name = names.bytes.data() + names.at[i];
    struct statx st;
    if (statx(names.fd, name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &st) != 0) continue;
    ++seen;
    if (S_ISDIR(st.stx_mode)) queue.Push({names.path + "/" + name, nullptr, 0, 0});
  }
  entries += seen;
}

void ReadDirectory(const std::string& path, Queue& queue) {
  auto names = std::make_shared<Names>();
  names->fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (names->fd < 0) return;
  names->path = path;
  alignas(8) static thread_local char buffer[1 << 16];
  for (;;) {
    long n = syscall(SYS_getdents64, names->fd, buffer, sizeof buffer);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      auto* d = reinterpret_cast<LinuxDirent64*>(buffer + at);
      at += d->d_reclen;
      const char* name = d->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      names->at.push_back(static_cast<uint32_t>(names->bytes.size()));
      names->bytes.insert(names->bytes.end(), name, name + std::strlen(name) + 1);
    }
  }
  size_t count = names->at.size();
  for (size_t begin = kPiece; begin < count; begin += kPiece) {
    queue.Push({{}, names, begin, std::min(count, begin + kPiece)});
  }
  StatPiece(*names, 0, std::min(count, kPiece), queue);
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
  for (int i = optind; i < argc; ++i) queue.Push({argv[i], nullptr, 0, 0});
  auto work = [&queue] {
    Task task;
    while (queue.Pop(task)) {
      if (task.names) {
        StatPiece(*task.names, task.begin, task.end, queue);
      } else {
        ReadDirectory(task.path, queue);
      }
      task = Task();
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
