/*
 * Serves reads from memory, cut at the end of the data: of 10 bytes, a read of 5 at offset 8
 * delivers 2.
 */
#include "platform/file.h"

#include <cstring>

namespace vls::platform {

int64_t MemoryFile::ReadAt(int64_t offset, void* buffer, size_t length) {
  if (offset < 0 || static_cast<uint64_t>(offset) >= bytes_.size()) return 0;
  size_t available = bytes_.size() - static_cast<size_t>(offset);
  size_t n = length < available ? length : available;
  std::memcpy(buffer, bytes_.data() + offset, n);
  return static_cast<int64_t>(n);
}

}  // namespace vls::platform
