#pragma once
// The reader of MD archives.
#include "inspect/reading_loop.h"

namespace vls::inspect {

// Lists or counts the members of MD archives, as the pass says; returns how the walk ended.
ReaderStatus ListMd(ArchivePass& pass);

}  // namespace vls::inspect
