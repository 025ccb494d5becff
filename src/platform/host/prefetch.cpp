#include "platform/host/prefetch.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <new>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_time.h"
#include "platform/host/read_pool.h"

namespace vls::platform {
namespace {

// Directories being read ahead or waiting to be taken over, at most: enough to keep the pool
// busy, few enough that what they hold stays small beside one large directory. Each holds a
// descriptor, and the walk needs one per level, so a low limit on descriptors leaves the
// read-ahead fewer or none.
size_t MaxPending() {
  static const size_t most = [] {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return size_t{32};
    size_t spare = limit.rlim_cur > 128 ? (limit.rlim_cur - 128) / 2 : 0;
    return std::min(size_t{32}, spare);
  }();
  return most;
}
// A directory with more entries than this is left for the listing, which reads the metadata
// of a large directory in pieces on the pool itself.
constexpr size_t kMaxEntries = 4096;

}  // namespace

// One subdirectory read on a pool thread. It works below the parent's descriptor, which its
// owner keeps open, and touches nothing else that the listing's thread uses.
class Prefetcher::Reading : public PooledJob {
 public:
  Reading(int parentFd, std::string host, bool stampFirst, const Stamp& stamp)
      : PooledJob(1),
        before(stamp),
        parentFd_(parentFd),
        host_(std::move(host)),
        stampFirst_(stampFirst) {}
  ~Reading() override { Drop(); }

  // Stops the reading and lets go of what it opened: once Cancel returns, no thread works on
  // it any more, though the pool may still hold the job for a while.
  void Drop() {
    Cancel();
    if (fd >= 0) close(fd);
    fd = -1;
  }

  // Valid once the job is finished.
  Stamp before;
  bool read = false;
  int fd = -1;
  int64_t clock = 0;
  DirTable table;
  std::vector<EntryMeta> meta;

 protected:
  void DoPiece(size_t) override {
    // Running out of memory here only means that this directory is read when it is listed.
    try {
      Read();
    } catch (const std::bad_alloc&) {
      read = false;
    }
  }

 private:
  void Read() {
    fd = OpenDirectoryAt(parentFd_, host_.c_str());
    if (fd < 0) return;
    clock = static_cast<int64_t>(time(nullptr));
    if (stampFirst_) {
      // Nothing said how the directory stood before, so it is asked here, before the names.
      struct stat st;
      if (fstat(fd, &st) != 0) return;
      before = StampOf(st);
      if (!Settled(before, clock)) return;
    }
    if (!table.LoadAt(fd) || table.size() > kMaxEntries) return;
    meta.reserve(table.size());
    for (size_t i = 0; i < table.size(); ++i) {
      meta.push_back(ReadEntryMeta(fd, table.host(i), table.type(i)));
    }
    read = true;
  }

  int parentFd_;
  std::string host_;
  bool stampFirst_;
};

Prefetcher::~Prefetcher() { ForgetAll(); }

size_t Prefetcher::Descriptors() { return MaxPending(); }

void Prefetcher::Want(const std::shared_ptr<DirScan>& scan, size_t entry) {
  if (PoolThreads() == 0 || pending_.size() >= MaxPending()) return;
  const std::shared_ptr<HostDir>& parent = scan->dir();
  std::string host(scan->table().host(entry));
  auto key = std::make_pair(parent.get(), host);
  if (pending_.count(key) != 0) return;
  auto open = parent->children.find(host);
  if (open != parent->children.end() && !open->second.expired()) return;
  // The listing of the parent has usually described the directory already; that description
  // is the stamp to compare with, and a directory changed lately is not worth reading ahead.
  Stamp before;
  bool stampFirst = true;
  if (scan->HasMeta(entry)) {
    const EntryMeta& meta = scan->Meta(entry);
    if (!meta.described || meta.link || !(meta.attr & kAttrDirectory)) return;
    if (!Settled(meta.stamp, scan->clock())) return;
    before = meta.stamp;
    stampFirst = false;
  }
  int parentFd = parent->Fd();
  if (parentFd < 0) return;
  auto reading = std::make_shared<Reading>(parentFd, host, stampFirst, before);
  pending_[key] = {parent, reading};
  // Last asked, first read: the walk goes depth first, so what it found last it needs first.
  PostToPool(reading, true);
}

std::shared_ptr<HostDir> Prefetcher::Take(const std::shared_ptr<HostDir>& parent,
                                          const std::string& host, const std::string& dos,
                                          std::shared_ptr<DirScan>& scan) {
  auto it = pending_.find(std::make_pair(parent.get(), host));
  if (it == pending_.end()) return nullptr;
  std::shared_ptr<Reading> reading = it->second.reading;
  reading->Finish();
  pending_.erase(it);
  if (!reading->read) return nullptr;
  auto open = parent->children.find(host);
  if (open != parent->children.end() && !open->second.expired()) return nullptr;
  // The same directory, unchanged since before its names were read, and not removed.
  struct stat st;
  if (fstat(reading->fd, &st) != 0 || st.st_nlink == 0 || !(StampOf(st) == reading->before)) {
    return nullptr;
  }
  std::shared_ptr<HostDir> child = AddChild(parent, host, dos, reading->fd);
  reading->fd = -1;
  scan = DirScan::FromReading(child, std::move(reading->table), std::move(reading->meta),
                              reading->clock, PackDosTime(st.st_mtime));
  return child;
}

void Prefetcher::Forget(const HostDir* parent) {
  // The readings are dropped before their parents may go: each works below its parent's
  // descriptor.
  std::vector<Pending> dropped;
  auto it = pending_.lower_bound(std::make_pair(parent, std::string()));
  while (it != pending_.end() && it->first.first == parent) {
    it->second.reading->Drop();
    dropped.push_back(std::move(it->second));
    it = pending_.erase(it);
  }
}

bool Prefetcher::ForgetAll() {
  if (pending_.empty()) return false;
  std::map<std::pair<const HostDir*, std::string>, Pending> dropped;
  dropped.swap(pending_);
  for (auto& [key, pending] : dropped) pending.reading->Drop();
  return true;
}

}  // namespace vls::platform
