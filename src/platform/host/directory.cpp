#include "platform/host/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "platform/dos.h"
#include "platform/dos_time.h"
#include "platform/host/read_pool.h"

namespace vls::platform {
namespace {

// Entries a pool thread takes at a time: enough to make taking them cheap beside the reads,
// few enough that the listing's next entry is soon among the ones already read.
constexpr size_t kEntriesPerPiece = 16;
// Reading ahead pays once the reads a directory still needs would take about this long on
// the listing's own thread.
constexpr int64_t kWorthReadingAheadNs = 40000;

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
  meta.mtime = static_cast<int64_t>(st.st_mtime);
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

int OpenDirectoryAt(int dirFd, const char* name) {
  int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A directory that may be searched but not read still leads to the names below it.
  if (fd < 0 && errno == EACCES) fd = openat(dirFd, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
  return fd;
}

std::shared_ptr<HostDir> AddChild(const std::shared_ptr<HostDir>& dir, const std::string& host,
                                  const std::string& dos, int fd) {
  auto child = std::make_shared<HostDir>(dir, host, dos, fd);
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
                 int descriptor)
    : parent(std::move(parentDir)),
      host(std::move(hostName)),
      dos(std::move(dosName)),
      fd(descriptor) {}

HostDir::~HostDir() {
  if (parent) {
    // The parent's entry for this name may already be a newer opening of it.
    auto it = parent->children.find(host);
    if (it != parent->children.end() && it->second.expired()) parent->children.erase(it);
  }
  if (fd >= 0) close(fd);
}

std::shared_ptr<HostDir> OpenChild(const std::shared_ptr<HostDir>& dir, const std::string& host,
                                   const std::string& dos) {
  auto it = dir->children.find(host);
  if (it != dir->children.end()) {
    if (std::shared_ptr<HostDir> open = it->second.lock()) return open;
  }
  int fd = OpenDirectoryAt(dir->fd, host.c_str());
  if (fd < 0) return nullptr;
  return AddChild(dir, host, dos, fd);
}

std::shared_ptr<HostDir> OpenRoot(const std::string& hostPath) {
  int fd = OpenDirectoryAt(AT_FDCWD, hostPath.c_str());
  if (fd < 0) return nullptr;
  return std::make_shared<HostDir>(nullptr, std::string(), std::string(), fd);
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

EntryMeta ReadEntryMeta(int dirFd, const NamedEntry& entry) {
  EntryMeta meta;
  struct stat st;
  const char* name = entry.host.c_str();
  if (entry.type != DT_LNK) {
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      meta.gone = errno == ENOENT;
      return meta;
    }
    meta.stamp = StampOf(st);
    if (!S_ISLNK(st.st_mode)) {
      Describe(st, meta);
      return meta;
    }
  }
  meta.link = true;
  if (fstatat(dirFd, name, &st, 0) == 0) {
    Describe(st, meta);
  } else if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    // A link that points nowhere is an empty plain file with the link's own time.
    meta.attr = kAttrArchive;
    meta.mtime = static_cast<int64_t>(st.st_mtime);
    meta.described = true;
  } else {
    meta.gone = errno == ENOENT;
  }
  return meta;
}

class DirScan::Job : public PooledJob {
 public:
  Job(DirScan& scan, std::vector<uint32_t> entries)
      : PooledJob((entries.size() + kEntriesPerPiece - 1) / kEntriesPerPiece),
        scan_(scan),
        entries_(std::move(entries)) {}

 protected:
  void DoPiece(size_t piece) override {
    size_t end = std::min(entries_.size(), (piece + 1) * kEntriesPerPiece);
    for (size_t k = piece * kEntriesPerPiece; k < end; ++k) scan_.Claim(entries_[k]);
  }

 private:
  DirScan& scan_;
  std::vector<uint32_t> entries_;
};

std::shared_ptr<DirScan> DirScan::Read(const std::shared_ptr<HostDir>& dir) {
  std::shared_ptr<DirScan> scan(new DirScan(dir));
  scan->clock_ = Now();
  if (!scan->table_.LoadAt(dir->fd)) return nullptr;
  scan->TakeMeta({});
  dir->scan = scan;
  return scan;
}

std::shared_ptr<DirScan> DirScan::FromReading(const std::shared_ptr<HostDir>& dir, DirTable table,
                                              std::vector<EntryMeta> meta, int64_t clock,
                                              uint32_t dotTime) {
  std::shared_ptr<DirScan> scan(new DirScan(dir));
  scan->clock_ = clock;
  scan->table_ = std::move(table);
  scan->TakeMeta(std::move(meta));
  scan->dotTime_ = dotTime;
  scan->dotTimeRead_ = true;
  dir->scan = scan;
  return scan;
}

void DirScan::TakeMeta(std::vector<EntryMeta> meta) {
  size_t count = table_.entries().size();
  uint8_t state = meta.size() == count ? kRead : kUnread;
  meta.resize(count);
  meta_ = std::move(meta);
  state_ = std::make_unique<std::atomic<uint8_t>[]>(count);
  for (size_t i = 0; i < count; ++i) state_[i].store(state, std::memory_order_relaxed);
}

DirScan::~DirScan() {
  for (const std::shared_ptr<Job>& job : jobs_) job->Cancel();
}

bool DirScan::Claim(size_t i) {
  uint8_t expected = kUnread;
  if (!state_[i].compare_exchange_strong(expected, kReading)) return false;
  meta_[i] = ReadEntryMeta(dir_->fd, table_.entries()[i]);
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

const EntryMeta& DirScan::Meta(size_t i) {
  if (HasMeta(i)) return meta_[i];
  // Without a pool there is nothing to decide, and the clock would only cost.
  if (PoolThreads() == 0) {
    if (Claim(i)) return meta_[i];
  }
  auto start = std::chrono::steady_clock::now();
  if (Claim(i)) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now() - start);
    NoteReadCost(ns.count());
    return meta_[i];
  }
  AwaitRead(i);
  return meta_[i];
}

std::shared_ptr<PooledJob> DirScan::ReadAhead(const std::vector<uint32_t>& entries) {
  if (PoolThreads() == 0) return nullptr;
  std::vector<uint32_t> unread;
  unread.reserve(entries.size());
  for (uint32_t i : entries) {
    if (state_[i].load(std::memory_order_relaxed) == kUnread) unread.push_back(i);
  }
  int64_t cost = static_cast<int64_t>(unread.size()) * g_readCostNs.load(std::memory_order_relaxed);
  if (unread.size() < 2 || cost < kWorthReadingAheadNs) return nullptr;
  auto job = std::make_shared<Job>(*this, std::move(unread));
  // Jobs that are over hold nothing; dropping them keeps the list as short as the searches
  // still running.
  std::erase_if(jobs_, [](const std::shared_ptr<Job>& j) { return j.use_count() == 1; });
  jobs_.push_back(job);
  PostToPool(job, true);
  return job;
}

uint32_t DirScan::DotTime() {
  if (!dotTimeRead_) {
    struct stat st;
    dotTime_ = fstat(dir_->fd, &st) == 0 ? PackDosTime(st.st_mtime) : 0;
    dotTimeRead_ = true;
  }
  return dotTime_;
}

}  // namespace vls::platform
