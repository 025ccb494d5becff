#pragma once
// The reader of LBR libraries.
#include <cstdint>

#include "inspect/reading_loop.h"

namespace vls::inspect {

// Lists or counts the members of an LBR library, as the pass says; returns how the walk ended.
ReaderStatus ListLbr(ArchivePass& pass);
// The DOS date of an LBR day number (day 1 is 1 January 1978); 0 for a day that the DOS date
// cannot hold (before 1980 or after 2107).
uint16_t LbrDosDate(uint16_t day);

}  // namespace vls::inspect
