#pragma once
// Host directories held by identity. A HostDir is a directory the run stands in or looks into,
// kept open by a descriptor, so that every name below it is found relative to that descriptor:
// the directory stays the same one however it is renamed, and stays reachable however long its
// host path grows. A DirScan is one reading of a directory's entries, the table of names a
// listing shows, with each entry's metadata read once when first asked for.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host/dir_table.h"
#include "platform/host/read_pool.h"

struct stat;

namespace vls::platform {

class DirScan;

struct HostDir {
  // Takes over `fd`, an open descriptor of the directory.
  HostDir(std::shared_ptr<HostDir> parent, std::string host, std::string dos, int fd);
  ~HostDir();
  HostDir(const HostDir&) = delete;
  HostDir& operator=(const HostDir&) = delete;

  std::shared_ptr<HostDir> parent;  // nullptr for a drive's root
  std::string host;                 // the name in the parent
  std::string dos;                  // the short name in the parent
  int fd;                           // opened for reading, or only as a path when it may not be
  std::weak_ptr<DirScan> scan;      // the reading of its entries held now, if any
  std::map<std::string, std::weak_ptr<HostDir>> children;  // open subdirectories, by host name
};

// Opens the directory `name` of the directory open as `dirFd` for reading, or only as a path
// when it may be searched but not read; -1 when it is no directory or cannot be reached.
int OpenDirectoryAt(int dirFd, const char* name);
// Makes `fd`, an open descriptor of the subdirectory `host` of `dir`, the open directory of
// that name, shown as `dos`.
std::shared_ptr<HostDir> AddChild(const std::shared_ptr<HostDir>& dir, const std::string& host,
                                  const std::string& dos, int fd);
// Opens the subdirectory `host` of `dir` (any the run has open already is shared), shown as
// `dos`; nullptr when it is no directory or cannot be reached.
std::shared_ptr<HostDir> OpenChild(const std::shared_ptr<HostDir>& dir, const std::string& host,
                                   const std::string& dos);
// Opens a directory by its host path, as a root; nullptr when it cannot be reached.
std::shared_ptr<HostDir> OpenRoot(const std::string& hostPath);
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

// What the host says about one entry, in the terms a DOS directory entry needs.
struct EntryMeta {
  int64_t size = 0;        // regular files only
  int64_t mtime = 0;       // seconds since 1970
  uint8_t attr = 0;        // directory, read-only and archive bits (hidden comes from the name)
  bool link = false;       // the entry itself is a symbolic link
  bool gone = false;       // no longer there when it was read
  bool described = false;  // the host answered; otherwise nothing but the name is known
  Stamp stamp;             // the entry itself, not what a link points to
};

// Reads the metadata of `entry` in the directory open as `dirFd`: one call for anything but a
// symbolic link, which is described as what it points to (a link that points nowhere as an
// empty plain file with the link's own time).
EntryMeta ReadEntryMeta(int dirFd, const NamedEntry& entry);

class DirScan {
 public:
  // Reads the names of `dir`; nullptr when they cannot be read.
  static std::shared_ptr<DirScan> Read(const std::shared_ptr<HostDir>& dir);
  // A reading of `dir` made elsewhere, at `clock`: its names, and the metadata of every entry
  // when `meta` holds it (empty otherwise); `dotTime` as DotTime gives it.
  static std::shared_ptr<DirScan> FromReading(const std::shared_ptr<HostDir>& dir, DirTable table,
                                              std::vector<EntryMeta> meta, int64_t clock,
                                              uint32_t dotTime);
  // Waits for any reads still running on the pool.
  ~DirScan();
  DirScan(const DirScan&) = delete;
  DirScan& operator=(const DirScan&) = delete;

  const DirTable& table() const { return table_; }
  const std::shared_ptr<HostDir>& dir() const { return dir_; }

  // The metadata of entry `i`: read now on this thread, unless a pool thread has it already
  // (or is at it, and is then waited for).
  const EntryMeta& Meta(size_t i);
  bool HasMeta(size_t i) const { return state_[i].load(std::memory_order_acquire) == kRead; }
  // Has the pool read the metadata of `entries` (indices in the order they will be asked for)
  // ahead of the caller, when there is enough of it to be worth the threads. Returns the job,
  // for the caller to cancel when it needs no more of it, or nullptr.
  std::shared_ptr<PooledJob> ReadAhead(const std::vector<uint32_t>& entries);
  // The directory's own modification time in DOS form, which "." and ".." carry; 0 when it
  // cannot be read.
  uint32_t DotTime();
  // When the reading began, in seconds since 1970: every metadata read came after it.
  int64_t clock() const { return clock_; }

 private:
  class Job;
  enum : uint8_t { kUnread, kReading, kRead };
  explicit DirScan(std::shared_ptr<HostDir> dir) : dir_(std::move(dir)) {}
  // Sizes the metadata for the table's entries, all unread unless `meta` has them.
  void TakeMeta(std::vector<EntryMeta> meta);
  // Reads entry `i` when no thread has claimed it; true when this call read it.
  bool Claim(size_t i);
  // Returns once the thread that claimed entry `i` has read it.
  void AwaitRead(size_t i);

  std::shared_ptr<HostDir> dir_;
  DirTable table_;
  std::vector<EntryMeta> meta_;
  std::unique_ptr<std::atomic<uint8_t>[]> state_;
  std::vector<std::shared_ptr<Job>> jobs_;
  static constexpr size_t kNobody = static_cast<size_t>(-1);
  std::atomic<size_t> awaited_{kNobody};  // the entry the listing's thread waits for
  std::mutex waitMutex_;
  std::condition_variable readDone_;
  bool dotTimeRead_ = false;
  uint32_t dotTime_ = 0;
  int64_t clock_ = 0;
};

}  // namespace vls::platform
