#pragma once
// Host time stamps in the packed form of DOS directory entries.
#include <cstdint>

namespace vls::platform {

// The packed DOS date and time (date in the high 16 bits) of a host time in seconds since
// 1970, in local time (TZ). DOS dates cover 1980 to 2107: earlier times give 1980-01-01
// 00:00, later ones 2107-12-31 23:58.
uint32_t PackDosTime(int64_t unixSeconds);
// Forgets what PackDosTime learnt of the zone's offsets, after the zone was set anew (TZ
// changed, then tzset): the offsets are kept for the whole run otherwise.
void TimeZoneSetAnew();

// The packed form of a broken-down date and time, fields as DOS counts them (month 1-12).
uint32_t PackDosFields(int year, int month, int day, int hour, int minute, int second);

}  // namespace vls::platform
