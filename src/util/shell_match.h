#pragma once
// File name patterns as a Linux shell matches them, for the patterns that no 8.3 name can
// mean ("*.tar.gz", "*config*"): they select entries by their own names, not by their 8.3
// names.
#include <string_view>

namespace vls {

// True when `name` matches `pattern` with the shell's rules: "*" stands for any run of
// characters, "?" for one, "[...]" for one of a set ("[!...]" or "[^...]" for one not in it,
// "a-z" for a range, "[:digit:]" and the other classes for ASCII ones), and "\" takes the character after it as it is (a "\" at the end
// matches nothing); every other character stands for itself, case counting. A name that
// begins with "." is matched only by a pattern that begins with a "." of its own. Both are UTF-8; a byte that is not UTF-8 counts as one
// character.
bool ShellMatch(std::string_view pattern, std::string_view name);

// True when `text` holds a character that ShellMatch takes as a wildcard: "*", "?", or a "["
// that a "]" closes.
bool HasShellWildcard(std::string_view text);

}  // namespace vls
