// Splits arbitrary bytes at the first NUL into a pattern and a host name, as a command line and
// a hostile directory could give them, and checks the shell's matcher against the C library's
// on every pair of printable ASCII text whose sets are all closed, where the two must agree
// (an unclosed "[" is where shells and C libraries part ways); on any other bytes it only has
// to come back.
#include <fnmatch.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "util/shell_match.h"

namespace {

// True when every "[" that is not escaped opens a set that a "]" closes ("]" right after the
// "[" and its "!" or "^" is one of the set).
bool SetsClosed(const std::string& p) {
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] == '\\') {
      ++i;
      continue;
    }
    if (p[i] != '[') continue;
    size_t j = i + 1;
    if (j < p.size() && (p[j] == '!' || p[j] == '^')) ++j;
    if (j < p.size() && p[j] == ']') ++j;
    while (j < p.size() && p[j] != ']') j += p[j] == '\\' ? 2 : 1;
    if (j >= p.size()) return false;
    i = j;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t split = text.find('\0');
  if (split == std::string::npos) return 0;
  std::string pattern = text.substr(0, split);
  std::string name = text.substr(split + 1);
  bool matched = vls::ShellMatch(pattern, name);
  vls::HasShellWildcard(pattern);
  for (char c : pattern + name) {
    if (c < 0x20 || c > 0x7E || c == '/') return 0;
  }
  // Collating elements ("[.x.]", "[=x=]") are the C library's alone, and so is a class name it
  // may know beyond the standard ones.
  if (!SetsClosed(pattern) || pattern.find("[.") != std::string::npos ||
      pattern.find("[=") != std::string::npos || pattern.find("[:") != std::string::npos) {
    return 0;
  }
  if (matched != (fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) == 0)) std::abort();
  return 0;
}
