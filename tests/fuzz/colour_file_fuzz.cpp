// Reads arbitrary bytes as a colour file and asks it for the colours of a few names and of
// the first word of every line, so that matches are reached as well as misses.
#include <cstddef>
#include <cstdint>
#include <string>

#include "present/colours.h"
#include "util/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = vls::UpperText(std::string(reinterpret_cast<const char*>(data), size));
  vls::ColourTable table;
  vls::ParseColourText(text, 7, table);
  for (const char* name : {"GAME.EXE", "readme", "..", ".", "A.B.C", ""}) {
    int colour = vls::LookupEntryColour(table, name, name[0] == '.');
    if (colour < 0 || colour > 15) __builtin_trap();
  }
  for (const std::string& entry : table.entries) {
    vls::LookupEntryColour(table, entry.substr(0, entry.find(' ')), false);
  }
  return 0;
}
