// Loads arbitrary bytes as a "FILES.BBS" and looks up names, among them the first word of every
// line, so that matches are reached as well as misses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "inspect/descriptions_bbs.h"
#include "platform/alias.h"
#include "platform/file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vls::platform::MemoryFile file(data, size);
  vls::inspect::FilesBbsTable table;
  if (table.Load(file) != vls::inspect::DescriptionLoad::loaded) return 0;
  table.CountComment();
  table.Description("");
  table.Description("README.TXT");
  std::string text(reinterpret_cast<const char*>(data), size);
  int64_t lines = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    std::string name = vls::platform::UpperDosName(line.substr(0, line.find_first_of(" \t\r")));
    std::string comment = table.Description(name);
    // A comment is a blank and at most 39 characters of one line.
    if (comment.size() > 40 || (!comment.empty() && comment[0] != ' ') ||
        comment.find('\n') != std::string::npos) {
      std::abort();
    }
    ++lines;
    start = end + 1;
  }
  if (table.lineCount() > lines) std::abort();
  return 0;
}
