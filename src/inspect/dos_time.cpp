/*
 * Packs calendar fields into one 32-bit value, with Unix times first broken down into local
 * fields; apart from the year, fields must arrive in range, since a larger value would spill into
 * its neighbour.
 */
#include "inspect/dos_time.h"

#include <ctime>

namespace vls::inspect {

namespace {
constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2107;
}  // namespace

uint32_t PackDosTime(int year, int month, int day, int hour, int minute, int second) {
  if (year < kFirstYear || year > kLastYear) return 0;
  uint32_t date = static_cast<uint32_t>(((year - kFirstYear) << 9) | (month << 5) | day);
  // Seconds are halved: 59 is stored as 29.
  uint32_t time = static_cast<uint32_t>((hour << 11) | (minute << 5) | (second / 2));
  return (date << 16) | time;
}

uint32_t UnixToLocalDosTime(int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return 0;
  return PackDosTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                     local.tm_min, local.tm_sec);
}

}  // namespace vls::inspect
