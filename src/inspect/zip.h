#pragma once
// The reader of ZIP archives.
#include <cstdint>
#include <string>
#include <string_view>

#include "inspect/reading_loop.h"
#include "util/bytes.h"

namespace vls::inspect {

// Lists or counts the members of ZIP archives, as the pass says; returns how the walk ended.
ReaderStatus ListZip(ArchivePass& pass);

// The name a member stored as `stored` is shown by. ZIP keeps every path with "/", whatever
// system made the archive, so "/" separates folders as "\" does, and a folder member (ending
// in "/") shows its own name. A name flagged as UTF-8 is brought to code page 437 as host
// names are; any other is taken as code page 437 already.
std::string ZipMemberName(std::string stored, bool utf8);

// A central header's name `raw` in code page 437, as the archive means it: the UTF-8 name of an
// Info-ZIP Unicode Path block in `extra` whose CRC matches `raw` (only when `whole`, all of the
// name read), else UTF-8 where flag bit 11 of `flags` says so, or where `madeBy` names Unix or
// macOS and the name is valid UTF-8; any other name is code page 437 already.
std::string ZipStoredName(std::string_view raw, uint16_t flags, uint16_t madeBy,
                          const ByteView& extra, bool whole);

}  // namespace vls::inspect
