#include "records/file_specs.h"

#include <algorithm>
#include <functional>

#include "util/shell_match.h"
#include "util/text.h"

namespace vls {
namespace {

// The pattern an erased entry is matched with: its first character is unknown.
std::string ErasedPattern(const std::string& pattern) {
  size_t dot = pattern.find('.');
  if (dot == 1) return "*" + pattern.substr(1);
  if (dot != std::string::npos && dot > 1 && pattern[0] != '*' && pattern[0] != '?') {
    return pattern.substr(1);
  }
  return pattern;
}

}  // namespace

bool FileSpecTable::UsesOwnNames() const {
  if (!ownNames.empty()) return true;
  for (int i = 0; i < count; ++i) {
    if (!hostPatterns[i].empty()) return true;
  }
  return false;
}

bool FileSpecTable::SelectsEverything() const {
  // Both patterns match any name part and any extension (see WildMatch).
  return count == 1 && !negated[0] && hostPatterns[0].empty() && ownNames.empty() &&
         (specs[0] == "*.*" || specs[0] == "*");
}

bool FileSpecTable::Selects(std::string_view entryName, bool erasedForm,
                            std::string_view ownName) const {
  // Asked for every entry read, so a live entry's name and the patterns are not copied.
  if (!ownNames.empty()) {
    return std::binary_search(ownNames.begin(), ownNames.end(), ownName, std::less<>());
  }
  std::string_view name = entryName;
  if (erasedForm) {
    size_t dot = name.find('.');
    if (dot != std::string_view::npos && dot > 1) name.remove_prefix(1);
  }
  bool result = allNegated;
  for (int pass = 0; pass < 2; ++pass) {
    bool negatedPass = pass == 1;
    for (int i = 0; i < count; ++i) {
      if (negated[i] != negatedPass) continue;
      bool match = !hostPatterns[i].empty() ? ShellMatch(hostPatterns[i], ownName)
                   : erasedForm             ? WildMatch(name, ErasedPattern(specs[i]))
                                            : WildMatch(name, specs[i]);
      if (match) result = !negatedPass;
    }
  }
  return result;
}

}  // namespace vls
