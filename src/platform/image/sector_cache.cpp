/*
 * Serves sector reads from a list ordered by last use, with a hash index from sector number to
 * list node. Read copies kept sectors and hands each gap between them to ReadRun, which calls the
 * caller's reader for whole aligned groups and stores the result through Keep. List and index
 * change together, so an index entry points at a live node.
 */
#include "platform/image/sector_cache.h"

#include <algorithm>
#include <cstring>

namespace vls::platform {

SectorCache::SectorCache(size_t sectorBytes, size_t capacityBytes, uint64_t groupSectors)
    : sectorBytes_(std::max<size_t>(sectorBytes, 1)),
      capacity_(capacityBytes / std::max<size_t>(sectorBytes, 1)),
      group_(std::max<uint64_t>(groupSectors, 1)) {}

const SectorCache::Sector* SectorCache::Find(uint64_t number) {
  auto it = index_.find(number);
  if (it == index_.end()) return nullptr;
  // Relinks the node without copying it, so the iterator held in the index stays valid.
  sectors_.splice(sectors_.begin(), sectors_, it->second);
  return &*it->second;
}

void SectorCache::Keep(uint64_t number, const uint8_t* bytes) {
  if (capacity_ == 0 || index_.count(number) != 0) return;
  if (sectors_.size() >= capacity_) {
    // The index entry goes first, as its key is read from the node that pop_back destroys.
    index_.erase(sectors_.back().number);
    sectors_.pop_back();
  }
  sectors_.push_front({number, std::vector<uint8_t>(bytes, bytes + sectorBytes_)});
  index_[number] = sectors_.begin();
}

bool SectorCache::Read(uint64_t first, uint64_t count, void* buffer, const Reader& read) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  // A read larger than what is kept would only push everything else out.
  if (count > capacity_ / 4) return read(first, count, buffer);
  for (uint64_t i = 0; i < count;) {
    if (const Sector* kept = Find(first + i)) {
      std::memcpy(out + i * sectorBytes_, kept->bytes.data(), sectorBytes_);
      ++i;
      continue;
    }
    uint64_t run = 1;
    while (i + run < count && index_.count(first + i + run) == 0) ++run;
    if (!ReadRun(first + i, run, out + i * sectorBytes_, read)) return false;
    i += run;
  }
  return true;
}

bool SectorCache::ReadRun(uint64_t first, uint64_t count, uint8_t* out, const Reader& read) {
  uint64_t from = first - first % group_;
  // Rounded up as `from` is rounded down: with groups of 4, sector 5 alone gives 4 to 8.
  uint64_t to = (first + count + group_ - 1) / group_ * group_;
  if (to - from > count && to - from <= capacity_ / 4) {
    // The whole groups, where the disk has them: near its end it may not.
    std::vector<uint8_t> groups(static_cast<size_t>((to - from) * sectorBytes_));
    if (read(from, to - from, groups.data())) {
      for (uint64_t s = from; s < to; ++s) Keep(s, groups.data() + (s - from) * sectorBytes_);
      std::memcpy(out, groups.data() + (first - from) * sectorBytes_, count * sectorBytes_);
      return true;
    }
  }
  // Reached also when the group read fails, so a bad neighbour does not fail sectors that can be
  // read.
  if (!read(first, count, out)) return false;
  for (uint64_t k = 0; k < count; ++k) Keep(first + k, out + k * sectorBytes_);
  return true;
}

}  // namespace vls::platform
