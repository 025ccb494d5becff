#pragma once
// The reader of ARC, PKA and PAK archives.
#include "inspect/reading_loop.h"

namespace vls::inspect {

// Lists or counts the members of ARC, PKA and PAK archives, as the pass says; returns how the walk
// ended.
ReaderStatus ListArcFamily(ArchivePass& pass);

}  // namespace vls::inspect
