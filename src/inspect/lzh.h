#pragma once
// The reader of LZH, LZS and AR archives.
#include "inspect/reading_loop.h"

namespace vls::inspect {

// Lists or counts the members of LZH, LZS and AR archives, as the pass says; returns how the walk
// ended.
ReaderStatus ListLzhFamily(ArchivePass& pass);

}  // namespace vls::inspect
