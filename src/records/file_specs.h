#pragma once
// The file specification table of the run: up to eight name patterns, each selecting or (after
// NOT or BUT) refusing entries. The driver fills it from the command line; the listing asks it
// which entries it selects.
#include <array>
#include <string>
#include <string_view>

namespace vls {

struct FileSpecTable {
  static constexpr int kMaxSpecs = 8;
  std::array<std::string, kMaxSpecs> specs;
  std::array<bool, kMaxSpecs> negated{};
  int count = 0;
  bool allNegated = true;

  // True when the entry name passes the specifications; `erasedForm` for erased entries, whose
  // first character is lost.
  bool Selects(std::string_view name, bool erasedForm) const;
};

}  // namespace vls
