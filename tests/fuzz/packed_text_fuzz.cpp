// Unpacks arbitrary bytes as a packed text, page by page and line by line, and checks that a
// page never holds more than the block could give.
#include <cstddef>
#include <cstdint>
#include <string>

#include "present/packed_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vls::PackedText text{data, size};
  for (int page = 1; page <= 8; ++page) {
    size_t bytes = 0;
    bool complete = vls::ForEachPageByte(text, page, [&](uint8_t) { ++bytes; });
    // A flag byte and eight references of 18 bytes each: at most 144 bytes for 17 read.
    if (bytes > size * 9) __builtin_trap();
    vls::ForEachPageLine(text, page, [](const std::string&) {});
    if (!complete) break;
  }
  return 0;
}
