#pragma once
// Conversions of other time forms into the DOS packed date and time.
#include <cstdint>

namespace vls::inspect {

// The DOS packed form (date high, time low) of a calendar date and time; 0 when the year lies
// outside 1980 to 2107, which the packed form cannot hold.
uint32_t PackDosTime(int year, int month, int day, int hour, int minute, int second);
// A Unix time (seconds since 1970, universal time) as the local date and time of the host's
// time zone, packed; 0 when it falls outside what the packed form can hold.
uint32_t UnixToLocalDosTime(int64_t seconds);

}  // namespace vls::inspect
