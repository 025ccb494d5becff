#pragma once
// Reading a file of a drive through, for the fuzz targets that walk image drives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace vls_fuzz {

// True when the search of `state` gives the record it gave last, `record`, again by its place.
inline bool SameAgain(const vls::platform::FindState& state,
                      const vls::platform::FindRecord& record) {
  vls::platform::FindRecord again;
  if (!vls::platform::Dos::FindAgain(state, vls::platform::Dos::FindPlace(state), again)) {
    return false;
  }
  return again.name == record.name && again.attr == record.attr && again.time == record.time &&
         again.size == record.size && again.longName == record.longName;
}

// Opens and reads the file `path` in pieces of `piece` bytes, taking what it reads from
// `budget`, and then reads across its end; false when a read delivered more than it was asked
// for. A file that cannot be opened is no broken promise.
inline bool ReadDriveFile(vls::platform::Dos& dos, const std::string& path, size_t piece,
                          int64_t& budget) {
  std::unique_ptr<vls::platform::File> file = dos.Open(path);
  if (!file) return true;
  int64_t size = file->Size();
  if (size < 0) return false;
  std::vector<uint8_t> buffer(std::max<size_t>(piece, 200));
  for (int64_t offset = 0; offset < size && budget > 0;) {
    int64_t got = file->ReadAt(offset, buffer.data(), piece);
    if (got > static_cast<int64_t>(piece)) return false;
    if (got <= 0) break;
    offset += got;
    budget -= got;
  }
  return size <= 100 || file->ReadAt(size - 100, buffer.data(), 200) <= 100;
}

}  // namespace vls_fuzz
