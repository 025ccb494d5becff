#pragma once
// What a listing does with a CD image drive, over arbitrary bytes: free space, serial number
// and label, every directory of the tree, every name looked up again by its identifier, every
// file opened, read through its extents and read again from near its end. Used by the CD
// image fuzz target and by the damage sweep of the unit tests.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "drive_file.h"
#include "platform/image/cd_dos.h"

namespace vls_fuzz {

constexpr size_t kMaxCdDirectories = 64;
constexpr int64_t kMaxCdReadBytes = 1 << 20;

// The image as the fuzzer hands it, or the sectors from 16 on in one of the forms a CD image
// comes in, so that short inputs reach the descriptors and directories: the first byte picks
// the form (0 the bytes as they are, 1 2048-byte sectors, 2 raw sectors of mode 1, 3 raw
// sectors of mode 2 form 1), the rest are the data of the sectors from 16 on.
class FuzzedCdImage : public vls::platform::File {
 public:
  FuzzedCdImage(const uint8_t* data, size_t size) {
    form_ = size > 0 ? data[0] % 4 : 0;
    if (form_ == 0) {
      data_.assign(data, data + size);
    } else {
      data_.assign(data + 1, data + size);
    }
  }
  int64_t Size() const override {
    if (form_ == 0) return static_cast<int64_t>(data_.size());
    uint64_t sectors = kFirst + (data_.size() + 2047) / 2048;
    return static_cast<int64_t>(sectors * SectorBytes());
  }
  int64_t ReadAt(int64_t offset, void* buffer, size_t length) override {
    int64_t size = Size();
    if (offset < 0 || offset >= size) return 0;
    length = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(length), size - offset));
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t at = static_cast<uint64_t>(offset);
    if (form_ == 0) {
      std::memcpy(out, data_.data() + at, length);
    } else if (form_ == 1) {
      CopyData(at, out, length);
    } else {
      // Raw sectors, a piece of one sector at a time.
      for (size_t done = 0; done < length;) {
        uint64_t sector = (at + done) / 2352, within = (at + done) % 2352;
        size_t n = static_cast<size_t>(std::min<uint64_t>(length - done, 2352 - within));
        uint8_t raw[2352];
        RawSector(sector, raw);
        std::memcpy(out + done, raw + within, n);
        done += n;
      }
    }
    return static_cast<int64_t>(length);
  }

 private:
  static constexpr uint64_t kFirst = 16;
  uint64_t SectorBytes() const { return form_ == 1 ? 2048 : 2352; }
  // The 2048-byte form: 16 empty sectors, then the input.
  void CopyData(uint64_t at, uint8_t* out, size_t length) const {
    std::memset(out, 0, length);
    uint64_t start = kFirst * 2048;
    uint64_t end = at + length;
    uint64_t from = std::max(at, start), to = std::min<uint64_t>(end, start + data_.size());
    if (from < to) std::memcpy(out + (from - at), data_.data() + (from - start), to - from);
  }
  void RawSector(uint64_t sector, uint8_t* raw) const {
    std::memset(raw, 0, 2352);
    std::memset(raw + 1, 0xFF, 10);
    raw[15] = form_ == 2 ? 1 : 2;
    CopyData(sector * 2048, raw + (form_ == 2 ? 16 : 24), 2048);
  }

  int form_ = 0;
  std::vector<uint8_t> data_;
};

// Does all of it over `image`; false when any promise of the drive was broken.
inline bool WalkCdImage(std::unique_ptr<vls::platform::File> image) {
  using vls::platform::FindRecord;
  using vls::platform::FindState;
  std::unique_ptr<vls::platform::Dos> dos = vls::platform::OpenCdDrive('E', std::move(image));
  if (!dos) return true;
  dos->KeepLongNames(true);
  vls::platform::DiskSpace space;
  if (!dos->FreeSpace('E', space) || space.freeBytes != 0) return false;
  uint32_t serial = 0;
  if (dos->VolumeSerial('E', serial)) return false;
  FindState state;
  FindRecord record;
  if (dos->FindFirst("E:\\*.*", vls::platform::kAttrVolume, state, record) == 0 &&
      (record.name.empty() || record.name.size() > 12)) {
    return false;
  }

  int64_t budget = kMaxCdReadBytes;
  std::deque<std::string> pending = {"E:\\"};
  for (size_t listed = 0; !pending.empty() && listed < kMaxCdDirectories; ++listed) {
    std::string dir = pending.front();
    pending.pop_front();
    if (!dos->ChangeDirectory(dir)) continue;
    for (int e = dos->FindFirst(dir + "*.*", 0x37, state, record); e == 0;
         e = dos->FindNext(state, record)) {
      if (record.name.empty() || record.name.size() > 12 || record.size < 0) return false;
      if (!(record.attr & vls::platform::kAttrReadOnly)) return false;
      // A sort has every record it keeps by its place again, as it came.
      if (!SameAgain(state, record)) return false;
      // Every identifier names an entry of its directory.
      if (!record.longName.empty() && dos->ShortNameOf(dir, record.longName).empty()) return false;
      std::string path = dir + record.name;
      if (record.attr & vls::platform::kAttrDirectory) {
        if (record.name[0] != '.' && !dos->IsLinkedDirectory(path)) pending.push_back(path + "\\");
      } else if (!dos->FileExists(path) || !ReadDriveFile(*dos, path, 5000, budget)) {
        return false;
      }
    }
  }
  return true;
}

inline bool WalkCdImage(const uint8_t* data, size_t size) {
  return WalkCdImage(std::make_unique<vls::platform::MemoryFile>(data, size));
}

}  // namespace vls_fuzz
