#pragma once
// What a listing does with an image drive, over arbitrary bytes: free space, serial number and
// label, every directory of the tree (each one's chain), every file opened, read through its
// chain and read again from near its end, the erased search on every directory, and the lines
// of an /S listing, which the disk bounds. Used by the image fuzz target and by the damage
// sweep of the unit tests.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "erased/erased_search.h"
#include "drive_file.h"
#include "platform/image/fat_volume.h"
#include "platform/image/image_dos.h"
#include "util/run_exit.h"

namespace vls_fuzz {

constexpr size_t kMaxDirectories = 48;
constexpr int64_t kMaxReadBytes = 1 << 20;

// Runs the erased search over the directory `dir`; false when it returns a name no directory
// entry could give.
inline bool ListErased(vls::platform::Dos& dos, const std::string& dir) {
  vls::erased::ErasedSearch search(dos);
  try {
    if (search.Open(dir + "*.*", 255) != vls::erased::kStatusOk) {
      search.ErrorLine(dir);
      return true;
    }
    vls::erased::FoundEntry entry;
    for (int status = search.FindFirst(entry); status == vls::erased::kStatusOk;
         status = search.FindNext(entry)) {
      if (entry.name.empty() || entry.name.size() > 12) return false;
    }
  } catch (const vls::RunExit&) {
    // An unreadable FAT sector ends the run, as it is meant to.
  }
  return true;
}

// The lines an /S listing from the root writes, counted as the listing makes them: the tree
// walked as the walk does it (each directory listed before its subdirectories are searched;
// nothing reached through a link; at most 32 levels below the root), one line for each entry
// of a directory and five around it (the directory line, the empty lines, the footer), and
// with `erased` (/E) one for each erased entry the erased search finds there, the searches
// of the run sharing their record of directory clusters as the listing's do. Stops counting
// once past `bound`.
class TreeLines {
 public:
  TreeLines(vls::platform::Dos& dos, uint64_t bound, bool erased = false)
      : dos_(dos), bound_(bound), erased_(erased) {}
  uint64_t Count() {
    List("A:\\", 1);
    return lines_;
  }

 private:
  static constexpr int kDeepest = 33;
  static constexpr uint64_t kLinesAroundADirectory = 5;

  void List(const std::string& dir, int level) {
    if (lines_ > bound_) return;
    vls::platform::FindState state;
    vls::platform::FindRecord record;
    lines_ += kLinesAroundADirectory;
    if (!dos_.ChangeDirectory(dir)) return;
    for (int e = dos_.FindFirst(dir + "*.*", 0x37, state, record); e == 0 && lines_ <= bound_;
         e = dos_.FindNext(state, record)) {
      ++lines_;
    }
    if (erased_) ListErased(dir);
    if (level == kDeepest) return;
    std::vector<std::string> subdirectories;
    for (int e = dos_.FindSubdirectories(dir + "*.*", 0x12, state, record); e == 0;
         e = dos_.FindNext(state, record)) {
      if (record.name.empty() || record.name[0] == '.') continue;
      if (!(record.attr & vls::platform::kAttrDirectory)) continue;
      if (!dos_.IsLinkedDirectory(dir + record.name)) subdirectories.push_back(record.name);
    }
    for (const std::string& name : subdirectories) List(dir + name + "\\", level + 1);
  }

  void ListErased(const std::string& dir) {
    vls::erased::ErasedSearch search(dos_, vls::platform::kLargestFreeBlock, &clusters_);
    try {
      if (search.Open(dir + "*.*", 255) != vls::erased::kStatusOk) return;
      vls::erased::FoundEntry entry;
      for (int status = search.FindFirst(entry);
           status == vls::erased::kStatusOk && lines_ <= bound_; status = search.FindNext(entry)) {
        if (!entry.name.empty() && entry.name[0] == vls::erased::kErasedMarker) ++lines_;
      }
    } catch (const vls::RunExit&) {
    }
  }

  vls::platform::Dos& dos_;
  uint64_t bound_;
  bool erased_;
  vls::erased::DirectoryClusters clusters_;
  uint64_t lines_ = 0;
};

// The most lines an /S listing of the image may write: a walk lists each directory once and
// reads no cluster for two of them, so each entry the clusters (and the root area) hold is one
// line of its directory, and each directory listed (an entry, and one of the disk's
// clusters, or the one empty directory) five lines around it. Only the clusters the image
// really holds count for entries (fewer than its boot sector may say).
inline uint64_t MostTreeLines(const uint8_t* data, size_t size) {
  std::unique_ptr<vls::platform::FatVolume> volume =
      vls::platform::FatVolume::Open(std::make_unique<vls::platform::MemoryFile>(data, size));
  if (!volume) return 0;
  const vls::platform::FatLayout& layout = volume->layout();
  uint64_t clusterBytes = layout.ClusterBytes();
  uint64_t dataStart = volume->ClusterOffset(2);
  uint64_t held = size > dataStart ? (size - dataStart) / clusterBytes + 1 : 0;
  uint64_t entries = std::min<uint64_t>(held, layout.dataClusters) * (clusterBytes / 32);
  entries += layout.rootEntries;
  uint64_t directories = std::min<uint64_t>(entries, uint64_t{layout.dataClusters} + 2);
  return entries + 5 * directories + 5;
}

// Does all of it over `data`; false when any promise of the drive was broken.
inline bool WalkImage(const uint8_t* data, size_t size) {
  using vls::platform::FindRecord;
  using vls::platform::FindState;
  std::unique_ptr<vls::platform::Dos> dos =
      vls::platform::OpenImageDrive('A', std::make_unique<vls::platform::MemoryFile>(data, size));
  if (!dos) return true;
  dos->KeepLongNames(true);
  vls::platform::DiskSpace space;
  if (!dos->FreeSpace('A', space) || space.freeBytes > space.totalBytes) return false;
  uint32_t serial = 0;
  dos->VolumeSerial('A', serial);
  std::vector<uint8_t> block;
  dos->DriveParameters('A', block);
  FindState state;
  FindRecord record;
  dos->FindFirst("A:\\*.*", vls::platform::kAttrVolume, state, record);

  int64_t budget = kMaxReadBytes;
  std::deque<std::string> pending = {"A:\\"};
  for (size_t listed = 0; !pending.empty() && listed < kMaxDirectories; ++listed) {
    std::string dir = pending.front();
    pending.pop_front();
    if (!dos->ChangeDirectory(dir)) continue;
    for (int e = dos->FindFirst(dir + "*.*", 0x37, state, record); e == 0;
         e = dos->FindNext(state, record)) {
      if (record.name.empty() || record.name.size() > 12 || record.size < 0) return false;
      // Every long name names an entry of its directory.
      // A sort has every record it keeps by its place again, as it came.
      if (!SameAgain(state, record)) return false;
      if (!record.longName.empty() && dos->ShortNameOf(dir, record.longName).empty()) return false;
      std::string path = dir + record.name;
      if (record.attr & vls::platform::kAttrDirectory) {
        if (record.name[0] != '.' && !dos->IsLinkedDirectory(path)) pending.push_back(path + "\\");
      } else if (dos->FileExists(path) && !ReadDriveFile(*dos, path, 4096, budget)) {
        return false;
      }
    }
    if (!ListErased(*dos, dir)) return false;
  }
  // On drives of their own, as a run starts with nothing read; the erased entries of a
  // cluster are lines beside its live ones.
  uint64_t most = MostTreeLines(data, size);
  for (bool erased : {false, true}) {
    std::unique_ptr<vls::platform::Dos> fresh =
        vls::platform::OpenImageDrive('A', std::make_unique<vls::platform::MemoryFile>(data, size));
    uint64_t bound = erased ? 2 * most : most;
    if (TreeLines(*fresh, bound, erased).Count() > bound) return false;
  }
  return true;
}

}  // namespace vls_fuzz
