#include "platform/host/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/dos.h"
#include "platform/dos_time.h"
#include "platform/host/read_pool.h"
#include "util/run_exit.h"

namespace vls::platform {
namespace {

// Entries a pool thread takes at a time: enough to make taking them cheap beside the reads,
// few enough that the listing's next entry is soon among the ones already read.
constexpr size_t kEntriesPerPiece = 16;
// Reading ahead pays once the reads a directory still needs would take about this long on
// the listing's own thread.
constexpr int64_t kWorthReadingAheadNs = 40000;
// A directory of this many entries has its metadata read while its short names are made.
constexpr size_t kEarlyReadsFrom = 1024;
// A reading made ahead of this many entries at most is fetched into the cache whole when it
// is taken over; a larger one would only push out what the listing needs first.
constexpr size_t kPrefetchWholeReading = 256;

// What one metadata read has been taking on the listing's own thread, in nanoseconds: short
// on a local disk with its cache warm, long where each read waits on a disk or a network.
std::atomic<int64_t> g_readCostNs{2000};

void NoteReadCost(int64_t ns) {
  int64_t old = g_readCostNs.load(std::memory_order_relaxed);
  g_readCostNs.store(old + (ns - old) / 8, std::memory_order_relaxed);
}

// The attribute bits that the file type and the owner's write permission give.
uint8_t TypeAttributes(const struct stat& st) {
  uint8_t readOnly = (st.st_mode & S_IWUSR) ? 0 : kAttrReadOnly;
  if (S_ISDIR(st.st_mode)) return kAttrDirectory | readOnly;
  if (S_ISREG(st.st_mode)) return kAttrArchive | readOnly;
  return 0;  // a FIFO, socket or device is shown bare, so that nothing tries to read it
}

void Describe(const struct stat& st, EntryMeta& meta) {
  meta.attr = TypeAttributes(st);
  meta.size = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
  // Packed here, on whichever thread reads the entry, rather than by the listing.
  meta.time = PackDosTime(static_cast<int64_t>(st.st_mtime));
  meta.described = true;
}

int64_t Now() { return static_cast<int64_t>(time(nullptr)); }

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The name under which the directory open for reading as `parentFd` holds `child`.
bool NameIn(int parentFd, const struct stat& child, std::string& name) {
  int fd = dup(parentFd);
  DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
  if (dir == nullptr) {
    if (fd >= 0) close(fd);
    return false;
  }
  bool found = false;
  while (dirent* e = readdir(dir)) {
    std::string_view entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    // The entry's own stat, not its d_ino: a directory mounted on it has another identity.
    struct stat st;
    if (fstatat(parentFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(st, child)) {
      name = e->d_name;
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

// The absolute path of the directory open as `fd`, from the names its parents hold it by.
std::string PathOfDirectory(int fd) {
  std::vector<std::string> names;
  int current = dup(fd);
  bool ok = current >= 0;
  while (ok) {
    struct stat here, above;
    int parent = openat(current, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = parent >= 0 && fstat(current, &here) == 0 && fstat(parent, &above) == 0;
    close(current);
    current = parent;
    if (ok && SameFile(here, above)) break;  // the root is its own parent
    std::string name;
    ok = ok && NameIn(parent, here, name);
    names.push_back(std::move(name));
  }
  if (current >= 0) close(current);
  if (!ok) return {};
  std::string path;
  for (auto it = names.rbegin(); it != names.rend(); ++it) path += "/" + *it;
  return path.empty() ? "/" : path;
}

}  // namespace

void ReserveDescriptors(size_t count) {
  struct rlimit limit;
  if (count == 0 || getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  rlim_t highest = std::min<rlim_t>(count, limit.rlim_cur) - 1;
  int fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // A descriptor taken at the highest number grows the table to hold it; the table stays as
  // large once it is let go of.
  if (static_cast<rlim_t>(fd) < highest) {
    int high = fcntl(fd, F_DUPFD_CLOEXEC, static_cast<int>(highest));
    if (high >= 0) close(high);
  }
  close(fd);
}

int OpenDirectoryAt(int dirFd, const char* name) {
  int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A directory that may be searched but not read still leads to the names below it.
  if (fd < 0 && errno == EACCES) fd = openat(dirFd, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
  return fd;
}

std::shared_ptr<HostDir> AddChild(const std::shared_ptr<HostDir>& dir, const std::string& host,
                                  const std::string& dos, int fd) {
  auto child = std::make_shared<HostDir>(dir, host, dos, fd, dir->budget());
  dir->children[host] = child;
  return child;
}

Stamp StampOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev),        static_cast<uint64_t>(st.st_ino),
          static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int64_t>(st.st_mtim.tv_nsec),
          static_cast<int64_t>(st.st_ctim.tv_sec), static_cast<int64_t>(st.st_ctim.tv_nsec)};
}

bool Settled(const Stamp& stamp, int64_t clock) {
  // Two seconds is beyond the coarsest times of local file systems and leaves room for a
  // network server whose clock runs a little ahead.
  constexpr int64_t kMargin = 2;
  return stamp.mtimeSec + kMargin < clock && stamp.ctimeSec + kMargin < clock;
}

HostDir::HostDir(std::shared_ptr<HostDir> parentDir, std::string hostName, std::string dosName,
                 int descriptor, std::shared_ptr<DescriptorBudget> budget)
    : parent(std::move(parentDir)),
      host(std::move(hostName)),
      dos(std::move(dosName)),
      fd_(descriptor),
      budget_(std::move(budget)) {
  if (budget_ && fd_ >= 0) budget_->Hold(*this);
}

HostDir::~HostDir() {
  if (parent) {
    // The parent's entry for this name may already be a newer opening of it.
    auto it = parent->children.find(host);
    if (it != parent->children.end() && it->second.expired()) parent->children.erase(it);
  }
  if (budget_) {
    budget_->Unlist(*this);
    if (fd_ >= 0) budget_->CloseSoon(fd_);
  } else if (fd_ >= 0) {
    close(fd_);
  }
}

int HostDir::Fd() {
  if (fd_ >= 0) {
    if (budget_) budget_->Touch(*this);
    return fd_;
  }
  if (!Reopen()) return -1;
  return fd_;
}

void HostDir::Release() {
  if (fd_ < 0) return;
  if (budget_ && budget_->beforeRelease_) budget_->beforeRelease_(*this);
  if (std::shared_ptr<DirScan> reading = scan.lock()) reading->StopReadAhead();
  struct stat st;
  if (fstat(fd_, &st) == 0) {
    known_ = true;
    dev_ = static_cast<uint64_t>(st.st_dev);
    ino_ = static_cast<uint64_t>(st.st_ino);
  }
  close(fd_);
  fd_ = -1;
  if (budget_) budget_->Unlist(*this);
}

bool HostDir::Reopen() {
  // The directories from this one up to the nearest that holds a descriptor (not included),
  // or up to the root (included).
  std::vector<HostDir*> down;
  HostDir* above = this;
  while (above != nullptr && above->fd_ < 0) {
    down.push_back(above);
    above = above->parent.get();
  }
  int from = above != nullptr ? above->fd_ : AT_FDCWD;
  int step = -1;
  auto attempt = [&](HostDir* dir, bool last) {
    // A root's host name is its path. On the way, a descriptor only has to lead on.
    step = last ? OpenDirectoryAt(from, dir->host.c_str())
                : openat(from, dir->host.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return step >= 0;
  };
  bool same = true;
  for (size_t k = down.size(); k-- > 0 && same;) {
    HostDir* dir = down[k];
    bool opened = budget_ ? budget_->WithRoom([&] { return attempt(dir, k == 0); }, above)
                          : attempt(dir, k == 0);
    if (from != AT_FDCWD && (above == nullptr || from != above->fd_)) close(from);
    from = opened ? step : -1;
    struct stat st;
    same = opened && (!dir->known_ ||
                      (fstat(step, &st) == 0 && static_cast<uint64_t>(st.st_dev) == dir->dev_ &&
                       static_cast<uint64_t>(st.st_ino) == dir->ino_));
  }
  if (!same) {
    if (from >= 0 && from != AT_FDCWD && (above == nullptr || from != above->fd_)) close(from);
    errno = ENOENT;
    return false;
  }
  fd_ = from;
  if (budget_) budget_->Hold(*this);
  return true;
}

namespace {

// Directories that hold a descriptor at least, where descriptors may wait to be closed.
constexpr size_t kLeastForLateClose = 256;

// Lets at most `batches` wait for the closer (see Closer::AllowWaiting).
void AllowWaitingBatches(size_t batches);

}  // namespace

DescriptorBudget::DescriptorBudget(size_t most) : most_(std::max<size_t>(most, 1)) {
  if (PoolThreads() == 0) return;
  for (size_t waiting : {kMostWaitingToCloseWide, kMostWaitingToClose}) {
    if (most_ >= kLeastForLateClose + waiting) {
      closeLate_ = true;
      waitingToClose_ = waiting;
      most_ -= waiting;
      // Less the batch gathering and the one at hand.
      AllowWaitingBatches(waiting / kCloseBatch - 2);
      return;
    }
  }
}

DescriptorBudget::~DescriptorBudget() { CloseWaiting(); }

namespace {

using Leftovers = DescriptorBudget::Leftovers;

// Lets go of a batch on this thread.
void LetGo(Leftovers& batch) {
  for (size_t i = 0; i < batch.fdCount; ++i) close(batch.fds[i]);
  batch.fdCount = 0;
  batch.tables.clear();
  batch.metas.clear();
  batch.lines.clear();
  batch.bytes = 0;
}

// One thread that lets go of what the listing is done with, beside the pool (whose threads
// stay at their readings while there are any, and help it between them when it falls
// behind). At most as many batches wait for it as the budgets allow (two, or eight where
// descriptors are plenty); one more is let go of by the thread that hands it in.
class Closer {
 public:
  // The closer of the process, started when first needed; it lives as long as the process
  // does, so that nothing is cut short by the order in which things end.
  static Closer& The() {
    static Closer* closer = new Closer;
    return *closer;
  }

  // Takes over `batch`, left empty; false when there is no thread to let go of it.
  bool Hand(Leftovers& batch) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!Started()) return false;
    // A batch a pool thread lets go of counts as one that waits: the descriptors set aside
    // for closing late (waitingToClose) hold as many batches as before.
    if (waiting_.size() + helping_ >= mostWaiting_) {
      Leftovers oldest;
      if (!waiting_.empty()) {
        oldest = std::move(waiting_.front());
        waiting_.erase(waiting_.begin());
        waiting_.push_back(std::move(batch));
      } else {
        oldest = std::move(batch);
      }
      lock.unlock();
      LetGo(oldest);
    } else {
      waiting_.push_back(std::move(batch));
      NoteBehind();
      lock.unlock();
      work_.notify_one();
    }
    batch = Leftovers();
    return true;
  }

  // Lets go here of the oldest batch that waits while the closer is at another; false when
  // none waits so. Asked often: mostly none does, which is told without the lock.
  bool HelpWhenBehind() {
    if (!behind_.load(std::memory_order_relaxed)) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    if (!closing_) return false;
    return HelpWithOne(lock);
  }

  // Lets go here of batches that wait, while any do (for a pool thread called in).
  void HelpWithAll() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (HelpWithOne(lock)) {
    }
  }

  // At most `batches` wait from now on: the fewest that any budget asked for.
  void AllowWaiting(size_t batches) {
    std::lock_guard<std::mutex> lock(mutex_);
    mostWaiting_ = allowed_ ? std::min(mostWaiting_, batches) : batches;
    allowed_ = true;
  }

  // Lets go of what waits, here and on pool threads called in beside the closer, and
  // returns once every batch is done; false when nothing was waiting or at hand.
  bool Flush() {
    std::unique_lock<std::mutex> lock(mutex_);
    bool any = !waiting_.empty() || closing_ || helping_ > 0;
    // At the end of a run they are many, and the pool has nothing else to do.
    size_t callIn = std::min(waiting_.size() > 1 ? waiting_.size() - 1 : 0, PoolThreads());
    lock.unlock();
    for (size_t k = 0; k < callIn; ++k) CallInHelp();
    lock.lock();
    while (HelpWithOne(lock)) {
    }
    done_.wait(lock, [this] { return waiting_.empty() && !closing_ && helping_ == 0; });
    return any;
  }

 private:
  Closer() = default;

  bool Started() {
    if (!tried_) {
      tried_ = true;
      // The thread takes no signal, as the pool's do: every signal reaches the listing.
      sigset_t all, old;
      sigfillset(&all);
      pthread_sigmask(SIG_BLOCK, &all, &old);
      try {
        std::thread([this] { Serve(); }).detach();
        running_ = true;
      } catch (const std::system_error&) {
      }
      pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    return running_;
  }

  void Serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_.wait(lock, [this] { return !waiting_.empty(); });
      Leftovers batch = std::move(waiting_.front());
      waiting_.erase(waiting_.begin());
      closing_ = true;
      NoteBehind();
      lock.unlock();
      LetGo(batch);
      lock.lock();
      closing_ = false;
      NoteBehind();
      done_.notify_all();
    }
  }

  // Lets go here of the oldest batch that waits (lock held in `lock`, and again on return);
  // false when none does.
  bool HelpWithOne(std::unique_lock<std::mutex>& lock) {
    if (waiting_.empty()) return false;
    Leftovers oldest = std::move(waiting_.front());
    waiting_.erase(waiting_.begin());
    ++helping_;
    NoteBehind();
    lock.unlock();
    LetGo(oldest);
    lock.lock();
    --helping_;
    done_.notify_all();
    return true;
  }

  // Posts a job to the pool that helps with all that waits.
  static void CallInHelp();

  // Whether a batch waits while the closer is at another (lock held).
  void NoteBehind() {
    behind_.store(closing_ && !waiting_.empty(), std::memory_order_relaxed);
  }

  std::mutex mutex_;
  std::condition_variable work_, done_;
  std::vector<Leftovers> waiting_;
  size_t mostWaiting_ = 2;           // batches, those that helpers are at included
  bool allowed_ = false;             // a budget said how many may wait
  bool closing_ = false;             // the closer is at a batch
  size_t helping_ = 0;               // batches that pool threads are at
  std::atomic<bool> behind_{false};  // as NoteBehind last found
  bool tried_ = false;
  bool running_ = false;
};

void AllowWaitingBatches(size_t batches) { Closer::The().AllowWaiting(batches); }

// A pool thread's help with the batches that wait.
class CloserHelp : public PooledJob {
 public:
  CloserHelp() : PooledJob(1) {}

 protected:
  void DoPiece(size_t) override { Closer::The().HelpWithAll(); }
};

void Closer::CallInHelp() {
  try {
    PostToPool(std::make_shared<CloserHelp>(), true);
  } catch (const std::bad_alloc&) {
    // No help: the thread that flushes lets go of it all with the closer.
  }
}

// What gathers before a batch is handed on, besides a full batch of descriptors: so much
// memory waits at most, and so many readings.
constexpr size_t kMostGatheredBytes = size_t{256} << 10;
constexpr size_t kMostGatheredReadings = 64;

}  // namespace

void DescriptorBudget::CloseSoon(int fd) {
  if (!closeLate_) {
    close(fd);
    return;
  }
  gathered_.fds[gathered_.fdCount++] = fd;
  HandOnWhenFull();
}

template <typename Reading>
void DescriptorBudget::Gather(std::vector<Reading>& into, Reading reading, size_t bytes) {
  if (!closeLate_) return;
  try {
    into.reserve(kMostGatheredReadings);
    gathered_.bytes += bytes;
    into.push_back(std::move(reading));
  } catch (const std::bad_alloc&) {
    return;
  }
  HandOnWhenFull();
}

void DescriptorBudget::FreeSoon(DirTable table) {
  size_t bytes = table.Bytes();
  Gather(gathered_.tables, std::move(table), bytes);
}

void DescriptorBudget::FreeSoon(std::vector<EntryMeta> meta) {
  size_t bytes = meta.capacity() * sizeof(EntryMeta);
  Gather(gathered_.metas, std::move(meta), bytes);
}

void DescriptorBudget::FreeSoon(EntryLines lines) {
  if (lines.empty()) return;
  size_t bytes = lines.Bytes();
  Gather(gathered_.lines, std::move(lines), bytes);
}

void DescriptorBudget::HandOnWhenFull() {
  if (gathered_.fdCount < kCloseBatch && gathered_.bytes < kMostGatheredBytes &&
      gathered_.tables.size() < kMostGatheredReadings &&
      gathered_.metas.size() < kMostGatheredReadings &&
      gathered_.lines.size() < kMostGatheredReadings) {
    return;
  }
  if (!Closer::The().Hand(gathered_)) LetGo(gathered_);
}

bool HelpTheCloser() { return Closer::The().HelpWhenBehind(); }

bool DescriptorBudget::CloseWaiting() {
  bool any = gathered_.fdCount > 0 || !gathered_.tables.empty() || !gathered_.metas.empty() ||
             !gathered_.lines.empty();
  LetGo(gathered_);
  if (closeLate_ && Closer::The().Flush()) any = true;
  return any;
}

namespace {

// The descriptors the process holds now: the entries of /proc/self/fd (less the one that
// reads it), or, where that cannot be read, each number from 0 asked in turn. Descriptors
// are handed out lowest first, so the few a run inherits stand low, and past a few thousand
// nothing is asked (a descriptor found taken all the same makes room when it is met, see
// WithRoom).
size_t OpenDescriptors(size_t most) {
  int fd = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    alignas(8) char buffer[4096];
    size_t count = 0;
    bool read = true;
    for (;;) {
      ssize_t n = getdents64(fd, buffer, sizeof buffer);
      if (n < 0) read = false;
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
        at += entry->d_reclen;
        if (entry->d_name[0] != '.') ++count;
      }
    }
    close(fd);
    if (read && count > 0) return count - 1;
  }
  constexpr int kAsked = 4096;
  size_t open = 0;
  for (int probe = 0; probe < kAsked && static_cast<size_t>(probe) < most; ++probe) {
    if (fcntl(probe, F_GETFD) != -1) ++open;
  }
  return open;
}

}  // namespace

size_t DescriptorBudget::ForThisProcess(size_t besides) {
  constexpr size_t kPlenty = 1 << 16;
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kPlenty;
  size_t most = static_cast<size_t>(std::min<rlim_t>(limit.rlim_cur, kPlenty));
  size_t open = OpenDescriptors(most);
  size_t taken = open + besides;
  return most > taken ? most - taken : 1;
}

void DescriptorBudget::SetHooks(std::function<void(HostDir&)> beforeRelease,
                                std::function<bool()> dropReadAhead) {
  beforeRelease_ = std::move(beforeRelease);
  dropReadAhead_ = std::move(dropReadAhead);
}

bool DescriptorBudget::WithRoom(const std::function<bool()>& attempt, const HostDir* keep) {
  for (;;) {
    if (attempt()) return true;
    int error = errno;
    if (error != EMFILE && error != ENFILE) return false;
    if (CloseWaiting()) continue;
    if (dropReadAhead_ && dropReadAhead_()) continue;
    if (!ReleaseOldest(keep)) throw RunExit({}, 1, std::string("vls: ") + std::strerror(error));
  }
}

void DescriptorBudget::Hold(HostDir& dir) {
  if (!dir.listed_) {
    held_.push_front(&dir);
    dir.place_ = held_.begin();
    dir.listed_ = true;
  } else {
    Touch(dir);
  }
  while (held_.size() > most_ && ReleaseOldest(&dir)) {
  }
}

void DescriptorBudget::Touch(HostDir& dir) {
  if (dir.listed_ && dir.place_ != held_.begin()) held_.splice(held_.begin(), held_, dir.place_);
}

void DescriptorBudget::Unlist(HostDir& dir) {
  if (!dir.listed_) return;
  held_.erase(dir.place_);
  dir.listed_ = false;
}

bool DescriptorBudget::ReleaseOldest(const HostDir* keep) {
  for (auto it = held_.rbegin(); it != held_.rend(); ++it) {
    if (*it == keep) continue;
    // Stopping the read-ahead below a directory may drop the last hold on it: it lives until
    // it has let go.
    std::shared_ptr<HostDir> alive = (*it)->weak_from_this().lock();
    if (!alive) continue;
    alive->Release();
    return true;
  }
  return false;
}

std::shared_ptr<HostDir> OpenChild(const std::shared_ptr<HostDir>& dir, const std::string& host,
                                   const std::string& dos) {
  auto it = dir->children.find(host);
  if (it != dir->children.end()) {
    if (std::shared_ptr<HostDir> open = it->second.lock()) return open;
  }
  int fd = -1;
  auto attempt = [&] {
    fd = OpenDirectoryAt(dir->Fd(), host.c_str());
    return fd >= 0;
  };
  if (!(dir->budget() ? dir->budget()->WithRoom(attempt, dir.get()) : attempt())) return nullptr;
  return AddChild(dir, host, dos, fd);
}

std::shared_ptr<HostDir> OpenRoot(const std::string& hostPath,
                                  std::shared_ptr<DescriptorBudget> budget) {
  int fd = -1;
  auto attempt = [&] {
    fd = OpenDirectoryAt(AT_FDCWD, hostPath.c_str());
    return fd >= 0;
  };
  if (!(budget ? budget->WithRoom(attempt) : attempt())) return nullptr;
  return std::make_shared<HostDir>(nullptr, hostPath, std::string(), fd, std::move(budget));
}

std::string HostPathOf(const HostDir& dir, const std::string& rootPath) {
  std::vector<const std::string*> names;
  for (const HostDir* d = &dir; d->parent; d = d->parent.get()) names.push_back(&d->host);
  std::string path = rootPath;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (path.empty() || path.back() != '/') path += '/';
    path += **it;
  }
  return path;
}

std::string RealPathOf(const std::string& path) {
  if (char* real = realpath(path.c_str(), nullptr)) {
    std::string out = real;
    free(real);
    return out;
  }
  if (errno != ENAMETOOLONG) return {};
  int fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string out = PathOfDirectory(fd);
  close(fd);
  return out;
}

namespace {

// ReadEntryMeta, which leaves the entry's stamp where `kStamps` says to.
template <bool kStamps>
EntryMeta ReadEntryMetaOf(int dirFd, std::string_view host, unsigned char type, Stamp* own) {
  EntryMeta meta;
  struct stat st;
  HostCName cname(host);
  const char* name = cname.c_str();
  if (type != DT_LNK) {
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      meta.gone = errno == ENOENT;
      return meta;
    }
    if (!S_ISLNK(st.st_mode)) {
      Describe(st, meta);
      if constexpr (kStamps) *own = StampOf(st);
      return meta;
    }
  }
  meta.link = true;
  if (fstatat(dirFd, name, &st, 0) == 0) {
    Describe(st, meta);
  } else if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    // A link that points nowhere is an empty plain file with the link's own time.
    meta.attr = kAttrArchive;
    meta.time = PackDosTime(static_cast<int64_t>(st.st_mtime));
    meta.described = true;
  } else {
    meta.gone = errno == ENOENT;
  }
  return meta;
}

}  // namespace

EntryMeta ReadEntryMeta(int dirFd, std::string_view host, unsigned char type, Stamp* own) {
  return own ? ReadEntryMetaOf<true>(dirFd, host, type, own)
             : ReadEntryMetaOf<false>(dirFd, host, type, nullptr);
}

class DirScan::Job : public PooledJob {
 public:
  // `dirFd` is the directory's descriptor, which it holds until the job is cancelled.
  // Reads `entries`, or, where that is empty, the first `count` entries of the table.
  Job(DirScan& scan, std::vector<uint32_t> entries, size_t count, int dirFd)
      : PooledJob((count + kEntriesPerPiece - 1) / kEntriesPerPiece),
        scan_(scan),
        entries_(std::move(entries)),
        count_(count),
        dirFd_(dirFd) {}

 protected:
  void DoPiece(size_t piece) override {
    size_t end = std::min(count_, (piece + 1) * kEntriesPerPiece);
    for (size_t k = piece * kEntriesPerPiece; k < end; ++k) {
      scan_.Claim(entries_.empty() ? k : entries_[k], dirFd_);
    }
  }

 private:
  DirScan& scan_;
  std::vector<uint32_t> entries_;
  size_t count_;
  int dirFd_;
};

std::shared_ptr<DirScan> DirScan::Read(const std::shared_ptr<HostDir>& dir) {
  // The short names of a large directory take a while to make, and need nothing from the
  // host: the pool reads the metadata meanwhile, from the first entry on, as a listing of the
  // whole directory would ask for it. It stops once the names are made, and goes on as the
  // reading is searched.
  class EarlyReads : public DirTable::Beside {
   public:
    explicit EarlyReads(DirScan& scan) : scan_(scan) {}
    void Begin(const DirTable& table) override {
      if (table.size() < kEarlyReadsFrom || PoolThreads() == 0) return;
      scan_.TakeMeta({});
      sized_ = true;
      job_ = scan_.ReadAheadWhole();
    }
    void End() override {
      if (job_) job_->Cancel();
    }
    bool sized() const { return sized_; }

   private:
    DirScan& scan_;
    bool sized_ = false;
    std::shared_ptr<PooledJob> job_;
  };
  std::shared_ptr<DirScan> scan(new DirScan(dir));
  scan->clock_ = Now();
  EarlyReads early(*scan);
  if (!scan->table_.LoadAt(dir->Fd(), &early, DirTable::kInParts)) return nullptr;
  if (dir->timeSeen) {
    scan->dotTime_ = *dir->timeSeen;
    scan->dotTimeRead_ = true;
    dir->timeSeen.reset();
  }
  if (!early.sized()) scan->TakeMeta({});
  dir->scan = scan;
  return scan;
}

std::shared_ptr<DirScan> DirScan::FromReading(const std::shared_ptr<HostDir>& dir, DirTable table,
                                              std::vector<EntryMeta> meta, int64_t clock,
                                              uint32_t dotTime, EntryLines lines) {
  std::shared_ptr<DirScan> scan(new DirScan(dir));
  scan->clock_ = clock;
  scan->table_ = std::move(table);
  scan->lines_ = std::move(lines);
  scan->madeAhead_ = true;
  if (meta.size() == scan->table_.size()) {
    // Kept as it came: a reading made ahead is small, and has all of its metadata.
    scan->whole_ = std::move(meta);
    scan->wholeRead_ = true;
  } else {
    scan->TakeMeta(meta);
    if (dir->budget()) dir->budget()->FreeSoon(std::move(meta));
  }
  scan->dotTime_ = dotTime;
  scan->dotTimeRead_ = true;
  dir->scan = scan;
  // Made on another processor, and looked through here from now on: asked for all at once,
  // the reading comes over while the listing does other things, rather than line by line as
  // each part of it is first touched.
  if (scan->table_.size() <= kPrefetchWholeReading) {
    scan->table_.PrefetchAll();
    PrefetchBytes(scan->whole_.data(), scan->whole_.size() * sizeof(EntryMeta));
    const EntryLines& lines = scan->lines_;
    PrefetchBytes(lines.end.data(), lines.end.size() * sizeof(uint32_t));
    PrefetchBytes(lines.fileBytes.data(), lines.fileBytes.size() * sizeof(int64_t));
    PrefetchBytes(lines.text.data(), lines.text.size());
  }
  return scan;
}

void DirScan::TakeMeta(const std::vector<EntryMeta>& meta) {
  size_t count = table_.size();
  uint8_t state = meta.size() == count ? kRead : kUnread;
  meta_ = std::make_unique<PackedMeta[]>(count);
  if (state == kRead) {
    for (size_t i = 0; i < count; ++i) Keep(i, meta[i]);
  }
  state_ = std::make_unique<std::atomic<uint8_t>[]>(count);
  for (size_t i = 0; i < count; ++i) state_[i].store(state, std::memory_order_relaxed);
}

void DirScan::Keep(size_t i, const EntryMeta& meta) {
  constexpr int64_t kSizeRoom = int64_t{1} << 48;
  PackedMeta& packed = meta_[i];
  packed.time = meta.time;
  packed.attr = meta.attr;
  packed.flags = static_cast<uint8_t>((meta.link ? kLink : 0) | (meta.gone ? kGone : 0) |
                                      (meta.described ? kDescribed : 0));
  if (meta.size >= 0 && meta.size < kSizeRoom) {
    packed.sizeLow = static_cast<uint32_t>(meta.size);
    packed.sizeHigh = static_cast<uint16_t>(meta.size >> 32);
  } else {
    packed.flags |= kLargeSize;
    std::lock_guard<std::mutex> lock(largeMutex_);
    largeSizes_[i] = meta.size;
  }
}

DirScan::~DirScan() {
  StopReadAhead();
  // A table a pool thread made is let go of by another.
  if (madeAhead_ && dir_ && dir_->budget()) {
    dir_->budget()->FreeSoon(std::move(table_));
    dir_->budget()->FreeSoon(std::move(lines_));
    if (wholeRead_) dir_->budget()->FreeSoon(std::move(whole_));
  }
}

bool DirScan::Linked(size_t i) {
  unsigned char type = table_.type(i);
  if (HasMeta(i) || type == DT_UNKNOWN) return Meta(i).link;
  return type == DT_LNK;
}

void DirScan::StopReadAhead() {
  for (const std::shared_ptr<PooledJob>& job : jobs_) job->Cancel();
}

bool DirScan::Claim(size_t i, int dirFd) {
  uint8_t expected = kUnread;
  if (!state_[i].compare_exchange_strong(expected, kReading)) return false;
  Keep(i, ReadEntryMeta(dirFd, table_.host(i), table_.type(i)));
  state_[i].store(kRead);
  // Read after the store, so that the waiter either sees the entry read or is seen here.
  if (awaited_.load() == i) {
    std::lock_guard<std::mutex> lock(waitMutex_);
    readDone_.notify_all();
  }
  return true;
}

void DirScan::AwaitRead(size_t i) {
  // Only the listing's thread waits, and for one entry at a time: the thread reading that
  // entry is the only one that needs to wake it.
  awaited_.store(i);
  {
    std::unique_lock<std::mutex> lock(waitMutex_);
    readDone_.wait(lock, [&] { return state_[i].load() == kRead; });
  }
  awaited_.store(kNobody);
}

EntryMeta DirScan::Meta(size_t i) {
  if (wholeRead_) return whole_[i];
  if (!HasMeta(i)) {
    // Without a pool there is nothing to decide, and the clock would only cost; no other
    // thread reads the entries either, so the state takes no atomic step.
    if (PoolThreads() == 0) {
      Keep(i, ReadEntryMeta(dir_->Fd(), table_.host(i), table_.type(i)));
      state_[i].store(kRead, std::memory_order_relaxed);
    } else {
      auto start = std::chrono::steady_clock::now();
      if (Claim(i, dir_->Fd())) {
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now() - start);
        NoteReadCost(ns.count());
      } else {
        AwaitRead(i);
      }
    }
  }
  return Unpacked(i);
}

EntryMeta DirScan::MetaOnPool(size_t i, int dirFd) {
  if (wholeRead_) return whole_[i];
  if (!HasMeta(i) && !Claim(i, dirFd)) {
    // Another thread is at it: one read, soon done.
    while (state_[i].load(std::memory_order_acquire) != kRead) std::this_thread::yield();
  }
  return Unpacked(i);
}

EntryMeta DirScan::Unpacked(size_t i) {
  const PackedMeta& packed = meta_[i];
  EntryMeta meta;
  meta.time = packed.time;
  meta.attr = packed.attr;
  meta.link = (packed.flags & kLink) != 0;
  meta.gone = (packed.flags & kGone) != 0;
  meta.described = (packed.flags & kDescribed) != 0;
  if (packed.flags & kLargeSize) {
    std::lock_guard<std::mutex> lock(largeMutex_);
    meta.size = largeSizes_.at(i);
  } else {
    meta.size = static_cast<int64_t>(uint64_t{packed.sizeHigh} << 32 | packed.sizeLow);
  }
  return meta;
}

std::shared_ptr<PooledJob> DirScan::ReadAhead(const std::vector<uint32_t>& entries) {
  return ReadAheadOf(entries.size(), [&entries](size_t k) { return entries[k]; });
}

std::shared_ptr<PooledJob> DirScan::ReadAheadWhole() {
  return ReadAheadOf(table_.size(), [](size_t k) { return static_cast<uint32_t>(k); });
}

template <typename Entries>
std::shared_ptr<PooledJob> DirScan::ReadAheadOf(size_t count, const Entries& entry) {
  if (PoolThreads() == 0 || wholeRead_) return nullptr;
  size_t unreadCount = 0;
  for (size_t k = 0; k < count; ++k) {
    unreadCount += state_[entry(k)].load(std::memory_order_relaxed) == kUnread;
  }
  // A reading made ahead comes with all of its metadata.
  if (unreadCount == 0) return nullptr;
  int64_t cost = static_cast<int64_t>(unreadCount) * g_readCostNs.load(std::memory_order_relaxed);
  if (unreadCount < 2 || cost < kWorthReadingAheadNs) return nullptr;
  int fd = dir_->Fd();
  if (fd < 0) return nullptr;
  // The entries are in table order without repeats: when there are as many as the table has,
  // they are the whole table, which the job reads without a list of its own.
  std::vector<uint32_t> unread;
  if (count != table_.size()) {
    unread.reserve(unreadCount);
    for (size_t k = 0; k < count; ++k) {
      if (state_[entry(k)].load(std::memory_order_relaxed) == kUnread) unread.push_back(entry(k));
    }
    count = unread.size();
  }
  return Post(std::make_shared<Job>(*this, std::move(unread), count, fd));
}

std::shared_ptr<PooledJob> DirScan::Post(std::shared_ptr<PooledJob> job) {
  // Jobs that are over hold nothing; dropping them keeps the list as short as the searches
  // still running.
  std::erase_if(jobs_, [](const std::shared_ptr<PooledJob>& j) { return j.use_count() == 1; });
  jobs_.push_back(job);
  PostToPool(job, true);
  return job;
}

namespace {

class WorkBelow : public PooledJob {
 public:
  WorkBelow(std::function<void(int)> work, int dirFd)
      : PooledJob(1), work_(std::move(work)), dirFd_(dirFd) {}

 protected:
  void DoPiece(size_t) override { work_(dirFd_); }

 private:
  std::function<void(int)> work_;
  int dirFd_;
};

}  // namespace

std::shared_ptr<PooledJob> DirScan::RunOnPool(std::function<void(int dirFd)> work) {
  if (PoolThreads() == 0) return nullptr;
  int fd = dir_->Fd();
  if (fd < 0) return nullptr;
  return Post(std::make_shared<WorkBelow>(std::move(work), fd));
}

uint32_t DirScan::DotTime() {
  if (!dotTimeRead_) {
    struct stat st;
    dotTime_ = fstat(dir_->Fd(), &st) == 0 ? PackDosTime(st.st_mtime) : 0;
    dotTimeRead_ = true;
  }
  return dotTime_;
}

}  // namespace vls::platform
