// Feeds arbitrary bytes to the .EXE and .COM checks. Inputs past 12671 bytes also reach the
// ARJ probe of LZEXE programs, so run with -max_len=16384 or more.
#include <cstddef>
#include <cstdint>

#include "inspect/program.h"
#include "platform/file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vls::platform::MemoryFile file(data, size);
  vls::inspect::ExeKindComment(file);
  vls::inspect::ComKindComment(file);
  vls::inspect::ExeMemoryComment(file);
  return 0;
}
