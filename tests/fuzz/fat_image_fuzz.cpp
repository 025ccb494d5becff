// Opens arbitrary bytes as a disk image (boot sector, partition table, FAT) and does with the
// drive what a listing does: free space, serial number and label, every directory of the tree
// (the chains of each), every file opened, read through its chain and read again from near
// its end, and the erased search on every directory. Besides the sanitizers' checks, every
// name must be a find record's name and no read may deliver more than was asked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "erased/erased_search.h"
#include "platform/image_dos.h"
#include "util/run_exit.h"

namespace {

using vls::platform::Dos;
using vls::platform::FindRecord;
using vls::platform::FindState;

constexpr size_t kMaxDirectories = 48;
constexpr int64_t kMaxReadBytes = 1 << 20;

void ReadFile(Dos& dos, const std::string& path, int64_t& budget) {
  std::unique_ptr<vls::platform::File> file = dos.Open(path);
  if (!file) return;
  int64_t size = file->Size();
  if (size < 0) std::abort();
  std::vector<uint8_t> buffer(4096);
  for (int64_t offset = 0; offset < size && budget > 0;) {
    int64_t got = file->ReadAt(offset, buffer.data(), buffer.size());
    if (got > static_cast<int64_t>(buffer.size())) std::abort();
    if (got <= 0) break;
    offset += got;
    budget -= got;
  }
  if (size > 100 && file->ReadAt(size - 100, buffer.data(), 200) > 100) std::abort();
}

void ListErased(Dos& dos, const std::string& dir) {
  vls::erased::ErasedSearch search(dos);
  try {
    if (search.Open(dir + "*.*", 255) != vls::erased::kStatusOk) {
      search.ErrorLine(dir);
      return;
    }
    vls::erased::FoundEntry entry;
    for (int status = search.FindFirst(entry); status == vls::erased::kStatusOk;
         status = search.FindNext(entry)) {
      if (entry.name.empty() || entry.name.size() > 12) std::abort();
    }
  } catch (const vls::RunExit&) {
    // An unreadable FAT sector ends the run, as it is meant to.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<Dos> dos =
      vls::platform::OpenImageDrive('A', std::make_unique<vls::platform::MemoryFile>(data, size));
  if (!dos) return 0;
  vls::platform::DiskSpace space;
  if (!dos->FreeSpace('A', space) || space.freeBytes > space.totalBytes) std::abort();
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
      if (record.name.empty() || record.name.size() > 12 || record.size < 0) std::abort();
      std::string path = dir + record.name;
      if (record.attr & vls::platform::kAttrDirectory) {
        if (record.name[0] != '.' && !dos->IsLinkedDirectory(path)) pending.push_back(path + "\\");
      } else if (dos->FileExists(path)) {
        ReadFile(*dos, path, budget);
      }
    }
    ListErased(*dos, dir);
  }
  return 0;
}
