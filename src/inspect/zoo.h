#pragma once
// The reader of ZOO archives.
#include "inspect/reading_loop.h"

namespace vls::inspect {

// Lists or counts the members of ZOO archives, as the pass says; returns how the walk ended.
ReaderStatus ListZoo(ArchivePass& pass);

}  // namespace vls::inspect
