#pragma once
// What a listing does with an image drive, over arbitrary bytes: free space, serial number and
// label, every directory of the tree (each one's chain), every file opened, read through its
// chain and read again from near its end, and the erased search on every directory. Used by
// the image fuzz target and by the damage sweep of the unit tests.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "erased/erased_search.h"
#include "platform/image/image_dos.h"
#include "util/run_exit.h"

namespace vls_fuzz {

constexpr size_t kMaxDirectories = 48;
constexpr int64_t kMaxReadBytes = 1 << 20;

// Opens and reads the file `path`; false when a read delivered more than it was asked for.
inline bool ReadImageFile(vls::platform::Dos& dos, const std::string& path, int64_t& budget) {
  std::unique_ptr<vls::platform::File> file = dos.Open(path);
  if (!file) return true;
  int64_t size = file->Size();
  if (size < 0) return false;
  std::vector<uint8_t> buffer(4096);
  for (int64_t offset = 0; offset < size && budget > 0;) {
    int64_t got = file->ReadAt(offset, buffer.data(), buffer.size());
    if (got > static_cast<int64_t>(buffer.size())) return false;
    if (got <= 0) break;
    offset += got;
    budget -= got;
  }
  return size <= 100 || file->ReadAt(size - 100, buffer.data(), 200) <= 100;
}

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
      if (!record.longName.empty() && dos->ShortNameOf(dir, record.longName).empty()) return false;
      std::string path = dir + record.name;
      if (record.attr & vls::platform::kAttrDirectory) {
        if (record.name[0] != '.' && !dos->IsLinkedDirectory(path)) pending.push_back(path + "\\");
      } else if (dos->FileExists(path) && !ReadImageFile(*dos, path, budget)) {
        return false;
      }
    }
    if (!ListErased(*dos, dir)) return false;
  }
  return true;
}

}  // namespace vls_fuzz
