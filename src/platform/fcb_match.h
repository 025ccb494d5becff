#pragma once
// Matching as DOS find first does it, on every drive. Names: both the pattern and the name are
// brought to the 11-character form of a directory entry (8 name and 3 extension characters,
// blank padded) and compared position by position, "?" matching anything, the padding
// included. Attributes: the search mask lets hidden, system and directory entries through only
// when it names them.
#include <cstdint>
#include <string>
#include <string_view>

namespace vls::platform {

// The 11-character form of an entry name ("README.TXT" -> "README  TXT"); "." and ".." stay
// as they are, padded.
std::string FcbName(std::string_view name);

// The 11-character form of a pattern: "*" fills the rest of its field with "?", characters
// after it in that field are ignored, a field longer than its width is cut, and a pattern
// without a dot has an empty extension. Letters are upper-cased.
std::string FcbPattern(std::string_view pattern);

// True when the entry form `name` matches the pattern form `pattern` (both 11 characters).
bool FcbMatches(std::string_view pattern, std::string_view name);

// True when DOS's find rule lets an entry with `attr` through `mask`: hidden, system and
// directory entries only when the mask names them.
bool MaskAllows(uint8_t attr, uint8_t mask);

// True when `pattern` holds "*" or "?".
bool HasWildcards(std::string_view pattern);

}  // namespace vls::platform
