#include "platform/dos_time.h"

#include <ctime>

namespace vls::platform {
namespace {

constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2107;

}  // namespace

uint32_t PackDosFields(int year, int month, int day, int hour, int minute, int second) {
  uint32_t date = static_cast<uint32_t>(((year - kFirstYear) << 9) | (month << 5) | day);
  uint32_t time = static_cast<uint32_t>((hour << 11) | (minute << 5) | (second / 2));
  return (date << 16) | time;
}

uint32_t PackDosTime(int64_t unixSeconds) {
  const uint32_t earliest = PackDosFields(kFirstYear, 1, 1, 0, 0, 0);
  const uint32_t latest = PackDosFields(kLastYear, 12, 31, 23, 58, 0);
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  // A time too far out for the C library to break down lies outside the DOS range anyway.
  if (static_cast<int64_t>(t) != unixSeconds || localtime_r(&t, &local) == nullptr) {
    return unixSeconds < 0 ? earliest : latest;
  }
  int year = local.tm_year + 1900;
  if (year < kFirstYear) return earliest;
  if (year > kLastYear) return latest;
  return PackDosFields(year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                       local.tm_sec);
}

}  // namespace vls::platform
