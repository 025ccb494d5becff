#pragma once
// The reader of ZIP archives.
#include <string>

#include "inspect/reading_loop.h"

namespace vls::inspect {

// Lists or counts the members of ZIP archives, as the pass says; returns how the walk ended.
ReaderStatus ListZip(ArchivePass& pass);

// The name a member stored as `stored` is shown by. ZIP keeps every path with "/", whatever
// system made the archive, so "/" separates folders as "\" does, and a folder member (ending
// in "/") shows its own name. A name flagged as UTF-8 is brought to code page 437 as host
// names are; any other is taken as code page 437 already.
std::string ZipMemberName(std::string stored, bool utf8);

}  // namespace vls::inspect
