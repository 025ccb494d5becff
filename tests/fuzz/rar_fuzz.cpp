// Runs the RAR reader over arbitrary bytes in both passes.
#include "archive_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vls_fuzz::FuzzArchiveReader(13, data, size);
}
