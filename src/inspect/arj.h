#pragma once
// The reader of ARJ archives.
#include "inspect/reading_loop.h"

namespace vls::inspect {

// Lists or counts the members of ARJ archives, as the pass says; returns how the walk ended.
ReaderStatus ListArj(ArchivePass& pass);

}  // namespace vls::inspect
