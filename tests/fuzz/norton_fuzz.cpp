// Loads arbitrary bytes as a "fileinfo.fi", reads its count, and looks up names, among them the
// name field of every record, so that matches are reached as well as misses.
#include <cstddef>
#include <cstdint>
#include <string>

#include "inspect/descriptions_norton.h"
#include "platform/file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vls::platform::MemoryFile file(data, size);
  vls::inspect::NortonCountComment(file);
  vls::inspect::NortonTable table;
  if (table.Load(file) != vls::inspect::DescriptionLoad::loaded) return 0;
  table.Description("");
  table.Description("readme.txt");
  for (size_t k = 137; k < size; k += 77) {
    size_t length = size - k < 12 ? size - k : 12;
    std::string name(reinterpret_cast<const char*>(data + k), length);
    table.Description(name.substr(0, name.find('\0')));
  }
  return 0;
}
