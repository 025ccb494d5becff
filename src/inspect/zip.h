#pragma once
// The reader of ZIP archives.
#include "inspect/reading_loop.h"

namespace vls::inspect {

// Lists or counts the members of ZIP archives, as the pass says; returns how the walk ended.
ReaderStatus ListZip(ArchivePass& pass);

}  // namespace vls::inspect
