// Opens arbitrary bytes as a disk image (boot sector, partition table, FAT) and does with the
// drive what a listing does: directories and their chains, files read through theirs, the
// erased search, and an /S walk of the tree. Besides the sanitizers' checks, every name must be
// a find record's name, no read may deliver more than was asked, and the /S listing may write
// no more lines than the disk's clusters hold entries and directories.
#include <cstdlib>

#include "image_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!vls_fuzz::WalkImage(data, size)) std::abort();
  return 0;
}
