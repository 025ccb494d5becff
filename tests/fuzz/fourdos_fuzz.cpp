// Loads arbitrary bytes as a "descript.ion" and looks up names, among them the first word of
// every line, so that matches are reached as well as misses.
#include <cstddef>
#include <cstdint>
#include <string>

#include "inspect/descriptions_fourdos.h"
#include "platform/file.h"
#include "util/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vls::platform::MemoryFile file(data, size);
  vls::inspect::FourDosTable table;
  if (table.Load(file) != vls::inspect::DescriptionLoad::loaded) return 0;
  table.CountComment();
  table.Description("");
  table.Description("README.TXT");
  std::string text(reinterpret_cast<const char*>(data), size);
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    table.Description(vls::UpperText(line.substr(0, line.find(' '))));
    start = end + 1;
  }
  return 0;
}
