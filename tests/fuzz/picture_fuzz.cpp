// Feeds arbitrary bytes to the GIF and PCX checks as the start of a picture file.
#include <cstddef>
#include <cstdint>

#include "inspect/picture.h"
#include "platform/file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vls::platform::MemoryFile file(data, size);
  vls::inspect::GifComment(file);
  vls::inspect::PcxComment(file);
  return 0;
}
