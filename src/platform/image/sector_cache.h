#pragma once
// The sectors of a disk read last, kept for absolute sector reads that come back to them. The
// erased-entry search reads the FAT sector of every cluster step and the directories on the
// way to each directory it lists, sector by sector and over and over; from here the disk is
// read once for each group of sectors around them. Memory is bounded: beyond it the sectors
// used longest ago go first.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <unordered_map>
#include <vector>

namespace vls::platform {

class SectorCache {
 public:
  // Reads `count` sectors from `first` into a buffer; false when any of them cannot be read.
  using Reader = std::function<bool(uint64_t first, uint64_t count, void* buffer)>;

  // Sectors of `sectorBytes`, at most `capacityBytes` of them kept, read in aligned groups of
  // `groupSectors` where the disk has them all.
  SectorCache(size_t sectorBytes, size_t capacityBytes, uint64_t groupSectors = 1);

  // Reads `count` sectors from `first` into `buffer`: those kept from here, the others with
  // `read` (each run of them in one call, widened to whole groups), which are then kept. A
  // read that fails is not kept, so that it fails again next time.
  bool Read(uint64_t first, uint64_t count, void* buffer, const Reader& read);

  size_t sectorsKept() const { return index_.size(); }

 private:
  struct Sector {
    uint64_t number;
    std::vector<uint8_t> bytes;
  };
  // The kept sector `number`, made the one used last; nullptr when it is not kept.
  const Sector* Find(uint64_t number);
  void Keep(uint64_t number, const uint8_t* bytes);
  // Reads the run of `count` sectors from `first` that is not kept into `out`, with the rest
  // of the groups it touches, and keeps them; false when the run itself cannot be read.
  bool ReadRun(uint64_t first, uint64_t count, uint8_t* out, const Reader& read);

  size_t sectorBytes_;
  size_t capacity_;  // in sectors
  uint64_t group_;
  std::list<Sector> sectors_;  // used last first
  std::unordered_map<uint64_t, std::list<Sector>::iterator> index_;
};

}  // namespace vls::platform
