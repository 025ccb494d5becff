// Opens arbitrary bytes as a CD image (the descriptor, directories and their records, extents,
// multi-extent and interleaved files, raw sectors of mode 1 and mode 2) and does with the
// drive what a listing does: every directory, every name looked up again, every file read
// through its extents. Besides the sanitizers' checks, every name must be a find record's name,
// every identifier must find its entry, and no read may deliver more than was asked.
#include <cstdlib>

#include "cd_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!vls_fuzz::WalkCdImage(std::make_unique<vls_fuzz::FuzzedCdImage>(data, size))) {
    std::abort();
  }
  return 0;
}
