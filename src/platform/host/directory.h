#pragma once
// Host directories held by identity. A HostDir is a directory the run stands in or looks into,
// reached through a descriptor, so that every name below it is found relative to that
// descriptor: the directory stays the same one however it is renamed, and stays reachable
// however long its host path grows. Only so many directories hold a descriptor at a time
// (DescriptorBudget); one that let go of its own opens again through the folders above it and
// is taken only when it is still the same directory. A DirScan is one reading of a
// directory's entries, the table of names a listing shows, with each entry's metadata read
// once when first asked for.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/dir_table.h"
#include "platform/host/read_pool.h"

struct stat;

namespace vls::platform {

class DirScan;
class DescriptorBudget;

struct HostDir : std::enable_shared_from_this<HostDir> {
  // Takes over `fd`, an open descriptor of the directory. With a `budget`, the directory may
  // let go of its descriptor while it is not in use, and opens itself again when it is.
  HostDir(std::shared_ptr<HostDir> parent, std::string host, std::string dos, int fd,
          std::shared_ptr<DescriptorBudget> budget = nullptr);
  ~HostDir();
  HostDir(const HostDir&) = delete;
  HostDir& operator=(const HostDir&) = delete;

  // The descriptor, opened for reading, or only as a path when the directory may not be
  // read. One that was let go of is opened again: from the nearest directory above that
  // still holds one (a root by its path), step by step by the host names, and taken only
  // when it is this same directory (device and inode). -1 when that fails (the directory is
  // gone, was moved or replaced, or may not be reached any more). For the listing's thread
  // only: another thread works with a descriptor handed to it (see DescriptorBudget).
  int Fd();
  // Lets go of the descriptor (see DescriptorBudget); Fd() opens it again when it is needed.
  void Release();
  bool Holds() const { return fd_ >= 0; }
  const std::shared_ptr<DescriptorBudget>& budget() const { return budget_; }

  std::shared_ptr<HostDir> parent;  // nullptr for a drive's root
  std::string host;                 // the name in the parent; a root's own host path
  std::string dos;                  // the short name in the parent
  std::weak_ptr<DirScan> scan;      // the reading of its entries held now, if any
  // The modification time the parent's reading found for it, packed, for its first reading
  // of its own to take as its "." time rather than ask the host again.
  std::optional<uint32_t> timeSeen;
  std::map<std::string, std::weak_ptr<HostDir>> children;  // open subdirectories, by host name

 private:
  friend class DescriptorBudget;
  // Opens the directory again; false when it is not the one it was.
  bool Reopen();

  int fd_;
  // What the directory was when it let go of its descriptor, to know it again by.
  bool known_ = false;
  uint64_t dev_ = 0, ino_ = 0;
  std::shared_ptr<DescriptorBudget> budget_;
  std::list<HostDir*>::iterator place_;  // in the budget's list while it holds a descriptor
  bool listed_ = false;
};

// What the host says about one entry, in the terms a DOS directory entry needs.
struct EntryMeta {
  int64_t size = 0;        // regular files only
  uint32_t time = 0;       // the modification time, packed as DOS keeps it (local time)
  uint8_t attr = 0;        // directory, read-only and archive bits (hidden comes from the name)
  bool link = false;       // the entry itself is a symbolic link
  bool gone = false;       // no longer there when it was read
  bool described = false;  // the host answered; otherwise nothing but the name is known
};

// Text made ahead for the entries of a reading (Dos::MakeEntryLines). Entry `i`'s text runs
// from end[i - 1] (0 for the first) to end[i], empty for one that has none; fileBytes[i] is
// what the files with text among the entries before `i` hold.
struct EntryLines {
  std::string text;
  std::vector<uint32_t> end;
  std::vector<int64_t> fileBytes;  // one more than there are entries
  bool empty() const { return end.empty(); }
  size_t Bytes() const {
    return text.capacity() + end.capacity() * sizeof(uint32_t) +
           fileBytes.capacity() * sizeof(int64_t);
  }
};

// How many directories hold a descriptor at a time. A run stands in one directory and looks
// into a few, but reaches them through every folder above (a working directory a thousand
// levels deep, a walk 33 levels down): held for all of them, descriptors would run out long
// before the listing does. So the directories used longest ago let go of theirs once more
// than the budget hold one, and open again when next used (HostDir::Fd). Threads that read
// ahead below a directory work with its descriptor while it holds one; before it lets go,
// `beforeRelease` stops them. Where the process is out of descriptors all the same (files,
// other threads), OpenWithRoom lets go of read-ahead first and then of directories.
class DescriptorBudget {
 public:
  // At most `most` descriptors (at least one) are held by directories at a time, or wait to
  // be closed.
  explicit DescriptorBudget(size_t most);
  // What this process's limit on open files leaves for directories: the limit, less the
  // descriptors open now, less `besides` for what the run opens besides directories.
  static size_t ForThisProcess(size_t besides);

  // `beforeRelease` runs before a directory lets go of its descriptor, and must stop all
  // work that other threads do with it; `dropReadAhead` lets go of every descriptor held
  // for reading ahead, and returns whether there was any.
  void SetHooks(std::function<void(HostDir&)> beforeRelease, std::function<bool()> dropReadAhead);

  // Runs `attempt` (which opens a descriptor and returns false when that fails, errno set);
  // when it fails because the process or the system is out of descriptors, makes room
  // (read-ahead first, then the directory used longest ago, never `keep`) and tries again.
  // Ends the run with the system's message on standard error when no room is left.
  bool WithRoom(const std::function<bool()>& attempt, const HostDir* keep = nullptr);

  size_t most() const { return most_; }
  size_t held() const { return held_.size(); }

  // What the listing's thread is done with and another thread lets go of, a batch at a
  // time: the descriptors of directories, and readings that pool threads made. Closing a
  // directory makes the host free what it kept of the reading; memory a pool thread took is
  // given back under a lock that thread keeps taking. Either costs the listing's thread
  // microseconds for every directory it walks. A budget that has room for the descriptors
  // that wait and many directories besides sets them aside; a smaller one lets go at once.
  static constexpr size_t kCloseBatch = 64;
  // The most descriptors that wait: the batch gathering, two handed on and one at hand. A
  // budget with room for more lets eight wait: beside a busy pool, the thread that lets go
  // of them waits for a processor at times, and the listing's thread does what finds no room.
  static constexpr size_t kMostWaitingToClose = 4 * kCloseBatch;
  static constexpr size_t kMostWaitingToCloseWide = 10 * kCloseBatch;
  // The descriptors this budget sets aside for those that wait (0 when none wait).
  size_t waitingToClose() const { return waitingToClose_; }
  struct Leftovers {
    std::array<int, kCloseBatch> fds;
    size_t fdCount = 0;
    std::vector<DirTable> tables;
    std::vector<std::vector<EntryMeta>> metas;
    std::vector<EntryLines> lines;
    size_t bytes = 0;  // about what the tables and metadata hold
  };
  void CloseSoon(int fd);
  void FreeSoon(DirTable table);
  void FreeSoon(std::vector<EntryMeta> meta);
  void FreeSoon(EntryLines lines);
  // Closes and frees on this thread everything still waiting; false when nothing was.
  bool CloseWaiting();
  ~DescriptorBudget();
  DescriptorBudget(const DescriptorBudget&) = delete;
  DescriptorBudget& operator=(const DescriptorBudget&) = delete;

 private:
  friend struct HostDir;
  // `dir` holds a descriptor now and is the one used last; past the budget, the one used
  // longest ago lets go of its own.
  void Hold(HostDir& dir);
  void Touch(HostDir& dir);
  void Unlist(HostDir& dir);
  // Lets the directory used longest ago, other than `keep`, go of its descriptor; false when
  // there is none.
  bool ReleaseOldest(const HostDir* keep);
  // Hands the batch gathered on when it is full.
  void HandOnWhenFull();
  // Adds `reading` of about `bytes` to the batch gathered, `into` the place for its kind.
  template <typename Reading>
  void Gather(std::vector<Reading>& into, Reading reading, size_t bytes);

  size_t most_;
  std::list<HostDir*> held_;  // the directories that hold a descriptor, used last first
  Leftovers gathered_;
  bool closeLate_ = false;
  size_t waitingToClose_ = 0;
  std::function<void(HostDir&)> beforeRelease_;
  std::function<bool()> dropReadAhead_;
};

// Makes the process's table of descriptors room for `count` of them (at most the limit on
// open files), so that taking them later does not have to grow it.
void ReserveDescriptors(size_t count);
// Opens the directory `name` of the directory open as `dirFd` for reading, or only as a path
// when it may be searched but not read; -1 when it is no directory or cannot be reached.
int OpenDirectoryAt(int dirFd, const char* name);
// Makes `fd`, an open descriptor of the subdirectory `host` of `dir`, the open directory of
// that name, shown as `dos`, under the budget of `dir`.
std::shared_ptr<HostDir> AddChild(const std::shared_ptr<HostDir>& dir, const std::string& host,
                                  const std::string& dos, int fd);
// Lets go, on the calling thread, of the oldest batch of what the listing is done with (see
// DescriptorBudget::Leftovers) when the thread that lets go of them falls behind, so that the
// listing need not; false when it keeps up. For pool threads between readings.
bool HelpTheCloser();
// Opens the subdirectory `host` of `dir` (any the run has open already is shared), shown as
// `dos`; nullptr when it is no directory or cannot be reached.
std::shared_ptr<HostDir> OpenChild(const std::shared_ptr<HostDir>& dir, const std::string& host,
                                   const std::string& dos);
// Opens a directory by its host path, as a root under `budget`; nullptr when it cannot be
// reached.
std::shared_ptr<HostDir> OpenRoot(const std::string& hostPath,
                                  std::shared_ptr<DescriptorBudget> budget = nullptr);
// The host path of `dir`: its root's path and the host names below it.
std::string HostPathOf(const HostDir& dir, const std::string& rootPath);
// The real path of `path` (absolute or relative to the working directory): absolute, without
// links, "." or ".."; "" when it cannot be reached. Where realpath gives up on a directory
// whose real path is longer than the host takes, the path is found by walking up from it.
std::string RealPathOf(const std::string& path);

// What identifies one state of a directory: its inode and the times of its last change.
// Adding, removing or renaming an entry inside it moves both times on.
struct Stamp {
  uint64_t dev = 0, ino = 0;
  int64_t mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
  bool operator==(const Stamp&) const = default;
};
Stamp StampOf(const struct stat& st);
// True when a directory stamped `stamp` at the time `clock` (seconds since 1970) had been
// left alone for long enough that any later change gives it another stamp, whatever the
// granularity of the file system's times.
bool Settled(const Stamp& stamp, int64_t clock);

// Reads the metadata of `entry` in the directory open as `dirFd`: one call for anything but a
// symbolic link, which is described as what it points to (a link that points nowhere as an
// empty plain file with the link's own time). Where `own` is given, an entry described as no
// link (described, and not `link`) leaves its stamp there.
EntryMeta ReadEntryMeta(int dirFd, std::string_view host, unsigned char type,
                        Stamp* own = nullptr);

class DirScan {
 public:
  // Reads the names of `dir`; nullptr when they cannot be read.
  static std::shared_ptr<DirScan> Read(const std::shared_ptr<HostDir>& dir);
  // A reading of `dir` made elsewhere, at `clock`: its names, and the metadata of every entry
  // when `meta` holds it (empty otherwise); `dotTime` as DotTime gives it.
  static std::shared_ptr<DirScan> FromReading(const std::shared_ptr<HostDir>& dir, DirTable table,
                                              std::vector<EntryMeta> meta, int64_t clock,
                                              uint32_t dotTime, EntryLines lines = {});
  // Waits for any reads still running on the pool.
  ~DirScan();
  DirScan(const DirScan&) = delete;
  DirScan& operator=(const DirScan&) = delete;

  const DirTable& table() const { return table_; }
  // The text made for the entries with their reading, empty when none was.
  const EntryLines& lines() const { return lines_; }
  const std::shared_ptr<HostDir>& dir() const { return dir_; }

  // The metadata of entry `i`: read now on this thread, unless a pool thread has it already
  // (or is at it, and is then waited for).
  EntryMeta Meta(size_t i);
  bool HasMeta(size_t i) const {
    return wholeRead_ || state_[i].load(std::memory_order_acquire) == kRead;
  }
  // Whether entry `i` is a symbolic link: told by the type that came with its name, where
  // that is known and no metadata is.
  bool Linked(size_t i);
  // Asks the processor to fetch what entry `i` holds, for a look at it soon.
  void Prefetch(size_t i) const {
    if (wholeRead_) {
      __builtin_prefetch(&whole_[i]);
    } else {
      __builtin_prefetch(&meta_[i]);
      __builtin_prefetch(&state_[i]);
    }
    table_.Prefetch(i);
  }
  // Has the pool read the metadata of `entries` (indices in the order they will be asked for,
  // ascending, no index twice) ahead of the caller, when there is enough of it to be worth the threads. Returns the job,
  // for the caller to cancel when it needs no more of it, or nullptr.
  std::shared_ptr<PooledJob> ReadAhead(const std::vector<uint32_t>& entries);
  // The same for every entry of the table.
  std::shared_ptr<PooledJob> ReadAheadWhole();
  // The directory's own modification time in DOS form, which "." and ".." carry; 0 when it
  // cannot be read.
  uint32_t DotTime();
  // When the reading began, in seconds since 1970: every metadata read came after it.
  int64_t clock() const { return clock_; }
  // Stops the reads ahead that are still running, for the directory to let go of its
  // descriptor; the entries they did not come to are read when asked for.
  void StopReadAhead();
  // The metadata of entry `i` for a pool thread that works below `dirFd`: read now, unless
  // another thread has it already, or is at it and is then waited for.
  EntryMeta MetaOnPool(size_t i, int dirFd);
  // Has a pool thread call `work` with the directory's descriptor, as one of the reads ahead
  // that StopReadAhead stops before they begin or once they are done. Returns the job, for
  // the caller to cancel before what `work` touches is gone; nullptr without a pool or a
  // descriptor, and then `work` is never called.
  std::shared_ptr<PooledJob> RunOnPool(std::function<void(int dirFd)> work);

 private:
  class Job;
  enum : uint8_t { kUnread, kReading, kRead };
  // EntryMeta in twelve bytes, since a directory may hold millions of entries: the size in 48
  // bits (a larger one, which only a sparse file has, kept aside in largeSizes_), the flags
  // in a byte of their own.
  struct PackedMeta {
    uint32_t time = 0;
    uint32_t sizeLow = 0;
    uint16_t sizeHigh = 0;
    uint8_t attr = 0;
    uint8_t flags = 0;
  };
  enum : uint8_t { kLink = 1, kGone = 2, kDescribed = 4, kLargeSize = 8 };
  // Keeps `meta` as entry `i`'s.
  void Keep(size_t i, const EntryMeta& meta);
  explicit DirScan(std::shared_ptr<HostDir> dir) : dir_(std::move(dir)) {}
  // Sizes the metadata for the table's entries, all unread unless `meta` has them.
  void TakeMeta(const std::vector<EntryMeta>& meta);
  // Reads entry `i` in the directory open as `dirFd` when no thread has claimed it; true when
  // this call read it.
  bool Claim(size_t i, int dirFd);
  // Returns once the thread that claimed entry `i` has read it.
  void AwaitRead(size_t i);
  // The metadata of entry `i`, read.
  EntryMeta Unpacked(size_t i);
  // Posts `job` to the pool as one of the reads ahead that StopReadAhead stops; returns it.
  std::shared_ptr<PooledJob> Post(std::shared_ptr<PooledJob> job);
  // ReadAhead for the `count` entries that `entry(k)` gives.
  template <typename Entries>
  std::shared_ptr<PooledJob> ReadAheadOf(size_t count, const Entries& entry);

  std::shared_ptr<HostDir> dir_;
  DirTable table_;
  EntryLines lines_;
  std::unique_ptr<PackedMeta[]> meta_;
  std::mutex largeMutex_;
  std::map<size_t, int64_t> largeSizes_;
  std::unique_ptr<std::atomic<uint8_t>[]> state_;
  std::vector<std::shared_ptr<PooledJob>> jobs_;
  static constexpr size_t kNobody = static_cast<size_t>(-1);
  std::atomic<size_t> awaited_{kNobody};  // the entry the listing's thread waits for
  std::mutex waitMutex_;
  std::condition_variable readDone_;
  bool dotTimeRead_ = false;
  uint32_t dotTime_ = 0;
  int64_t clock_ = 0;
  bool madeAhead_ = false;  // the table was read by a pool thread
  // The metadata of every entry, as a pool thread read it ahead with the names (in place of
  // meta_ and state_).
  bool wholeRead_ = false;
  std::vector<EntryMeta> whole_;
};

}  // namespace vls::platform
