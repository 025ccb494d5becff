// Splits arbitrary bytes at NUL into host names, as a hostile directory could hold them, and
// checks what the short-name table promises: every shown name is a valid 8.3 name of at most
// 12 characters, no two are equal, and each one leads back to its own entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/alias.h"
#include "platform/fcb_match.h"
#include "platform/host/dir_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> names;
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      if (!current.empty() && current != "." && current != "..") names.push_back(current);
      current.clear();
    } else if (data[i] != '/') {
      current += static_cast<char>(data[i]);
    }
  }
  vls::platform::DirTable table;
  table.Assign(names);
  std::unordered_set<std::string> seen;
  for (size_t i = 0; i < table.size(); ++i) {
    std::string dos(table.dos(i));
    if (dos.size() > 12 || !vls::platform::IsShortName(dos)) std::abort();
    if (!seen.insert(dos).second) std::abort();
    if (table.Find(dos) != i) std::abort();
    if (vls::platform::FcbName(dos).size() != 11) std::abort();
    if (table.FindHost(table.host(i)) != i) std::abort();
  }
  return 0;
}
