#pragma once
// The reader of DWC archives, whose directory sits at the end of the file, and the conversion
// of its time stamps.
#include <cstdint>

#include "inspect/reading_loop.h"

namespace vls::inspect {

// Lists or counts the members of a DWC archive, as the pass says; returns how it ended.
ReaderStatus ListDwc(ArchivePass& pass);
// Fills the daylight-saving table for 1980 to 2000; run once at start-up, before any listing.
void BuildDstTable();
// A DWC time stamp (seconds since 1970, universal time) as a DOS packed date and time in the
// archiver's fixed zone; 0 for stamps before 1980 there.
uint32_t DwcStampDosTime(uint32_t stamp);
// Seconds from 1 January 1970 00:00 to the given moment, no time zone applied.
int64_t SecondsSince1970(int year, int month, int day, int hour, int minute, int second);
// Day of the week in the Gregorian calendar, 0 for Sunday to 6 for Saturday.
int Weekday(int year, int month, int day);

}  // namespace vls::inspect
