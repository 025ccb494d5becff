#pragma once
// The file specification table of the run: up to eight name patterns, each selecting or (after
// NOT or BUT) refusing entries. The driver fills it from the command line; the listing asks it
// which entries it selects.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vls {

struct FileSpecTable {
  static constexpr int kMaxSpecs = 8;
  std::array<std::string, kMaxSpecs> specs;
  std::array<bool, kMaxSpecs> negated{};
  // For a file specification that no 8.3 name can mean ("*.tar.gz"), its pattern as typed
  // (UTF-8): it selects entries by their own names, with the shell's rules. Empty for the
  // others, which `specs` holds in DOS's form.
  std::array<std::string, kMaxSpecs> hostPatterns;
  // The own names (UTF-8) of the entries that a row of names, as a shell's expansion of a
  // pattern gives them, selects, sorted; when there are any, they alone decide, and `specs`
  // only shows them on the directory line.
  std::vector<std::string> ownNames;
  int count = 0;
  bool allNegated = true;

  // True when the entry name passes the specifications; `erasedForm` for erased entries, whose
  // first character is lost. `ownName` is the entry's own name on its drive (UTF-8), which
  // the host patterns and own names are matched against; callers give it whenever
  // UsesOwnNames().
  bool Selects(std::string_view name, bool erasedForm, std::string_view ownName = {}) const;
  // True when the selection asks for the entries' own names.
  bool UsesOwnNames() const;
  // True when Selects passes every live entry whatever its name: a single "*.*" or "*".
  bool SelectsEverything() const;
};

}  // namespace vls
