#include "platform/image/sector_cache.h"

#include <algorithm>
#include <cstring>

namespace vls::platform {

SectorCache::SectorCache(size_t sectorBytes, size_t capacityBytes)
    : sectorBytes_(std::max<size_t>(sectorBytes, 1)),
      capacity_(capacityBytes / std::max<size_t>(sectorBytes, 1)) {}

const SectorCache::Sector* SectorCache::Find(uint64_t number) {
  auto it = index_.find(number);
  if (it == index_.end()) return nullptr;
  sectors_.splice(sectors_.begin(), sectors_, it->second);
  return &*it->second;
}

void SectorCache::Keep(uint64_t number, const uint8_t* bytes) {
  if (capacity_ == 0 || index_.count(number) != 0) return;
  if (sectors_.size() >= capacity_) {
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
    uint8_t* at = out + i * sectorBytes_;
    if (!read(first + i, run, at)) return false;
    for (uint64_t k = 0; k < run; ++k) Keep(first + i + k, at + k * sectorBytes_);
    i += run;
  }
  return true;
}

}  // namespace vls::platform
