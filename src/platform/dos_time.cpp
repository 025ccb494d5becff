#include "platform/dos_time.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <ctime>
#include <mutex>
#include <optional>
#include <algorithm>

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

namespace {

// a / b rounded down, for b > 0, without overflow at any a.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

// Local time from seconds since 1970 and the zone's offset, by the calendar alone.
std::tm BreakDown(int64_t localSeconds) {
  int64_t days = FloorDiv(localSeconds, 86400);
  int64_t secs = localSeconds - days * 86400;
  // Days to a civil date, counting from 1 March of year 0 so that leap days come last.
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t month = mp < 10 ? mp + 3 : mp - 9;
  std::tm tm{};
  tm.tm_year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0) - 1900);
  tm.tm_mon = static_cast<int>(month - 1);
  tm.tm_mday = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  tm.tm_hour = static_cast<int>(secs / 3600);
  tm.tm_min = static_cast<int>(secs / 60 % 60);
  tm.tm_sec = static_cast<int>(secs % 60);
  return tm;
}

// BreakDown, with the date of the day asked last kept per thread: the entries of a directory
// mostly fall on few days.
std::tm BreakDownKept(int64_t localSeconds) {
  thread_local int64_t lastDay = INT64_MIN;
  thread_local std::tm lastDate{};
  int64_t day = FloorDiv(localSeconds, 86400);
  if (day != lastDay) {
    lastDate = BreakDown(localSeconds);
    lastDay = day;
    return lastDate;
  }
  std::tm tm = lastDate;
  int64_t secs = localSeconds - day * 86400;
  tm.tm_hour = static_cast<int>(secs / 3600);
  tm.tm_min = static_cast<int>(secs / 60 % 60);
  tm.tm_sec = static_cast<int>(secs % 60);
  return tm;
}

bool SameFields(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
         a.tm_hour == b.tm_hour && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

// The zone's offset on whole days, kept for the process: the C library's local time takes a
// lock and looks through the zone's rules each time, and the threads that read a listing's
// metadata would ask it for nearly every entry, all waiting on that lock. A slot holds a day
// (universal time), the zone's generation, which a change of zone moves on, and what is
// known of the day: its offset, where one holds from its first second to its last; that the
// offset changes in it; or that a thread is finding out, which the others wait for.
constexpr int64_t kDay = 86400;
constexpr size_t kDaySlots = 16384;
constexpr int kOffsetBits = 18;  // offsets within 36 hours either way
constexpr uint64_t kOffsetMask = (uint64_t{1} << kOffsetBits) - 1;
constexpr int64_t kOffsetBias = int64_t{1} << (kOffsetBits - 1);
constexpr uint64_t kChangingDay = 0;          // in place of the offset
constexpr uint64_t kLearningDay = kOffsetMask;  // likewise
constexpr uint32_t kGenerations = (1u << (32 - kOffsetBits)) - 1;
std::atomic<uint64_t> daySlots[kDaySlots];
// Moved on by TimeZoneSetAnew: what was kept under another generation is worthless.
std::atomic<uint32_t> zoneGeneration{1};

uint64_t DaySlot(int64_t day, uint32_t generation, uint64_t known) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(day)) << 32) |
         (static_cast<uint64_t>(generation) << kOffsetBits) | known;
}

// True when `slot` holds `day` of this generation.
bool Holds(uint64_t slot, int64_t day, uint32_t generation) {
  return static_cast<uint32_t>(slot >> 32) == static_cast<uint32_t>(day) &&
         ((slot >> kOffsetBits) & kGenerations) == generation;
}

// What the day's slot is to say once `day` is known: its offset when the zone keeps one all
// day and the calendar alone gives the library's fields with it (not so in a zone that
// counts leap seconds), else that it changes.
uint64_t LearnDay(int64_t day) {
  std::tm first{}, last{};
  std::time_t start = static_cast<std::time_t>(day * kDay);
  std::time_t end = start + kDay - 1;
  if (localtime_r(&start, &first) == nullptr || localtime_r(&end, &last) == nullptr ||
      first.tm_gmtoff != last.tm_gmtoff || first.tm_gmtoff <= -kOffsetBias + 1 ||
      first.tm_gmtoff >= kOffsetBias - 1 ||
      !SameFields(BreakDown(static_cast<int64_t>(start) + first.tm_gmtoff), first) ||
      !SameFields(BreakDown(static_cast<int64_t>(end) + last.tm_gmtoff), last)) {
    return kChangingDay;
  }
  return static_cast<uint64_t>(first.tm_gmtoff + kOffsetBias);
}

// The offset of `day` when one holds all day: kept, or found out now, by this thread or by
// the one already at it. That one is waited for a moment (it waits on the library's lock);
// one that is long at it, having lost its processor, is not, and the day is found out here
// too. False when the offset changes in the day, or the day is too far out to keep.
bool DayOffset(int64_t day, uint32_t generation, long& offset) {
  if (day != static_cast<int32_t>(day)) return false;
  // The slots' pages are written once by the first thread here, before any other looks at
  // them: threads that bring the pages of one table into memory at the same moment wait on
  // each other in the kernel, far longer than one thread takes to bring in them all.
  static std::once_flag touched;
  std::call_once(touched, [] {
    constexpr size_t kSlotsPerPage = 4096 / sizeof(daySlots[0]);
    for (size_t i = 0; i < kDaySlots; i += kSlotsPerPage) {
      daySlots[i].store(0, std::memory_order_relaxed);
    }
  });
  std::atomic<uint64_t>& slot = daySlots[static_cast<uint64_t>(day) % kDaySlots];
  uint64_t seen = slot.load(std::memory_order_relaxed);
  uint64_t known;
  std::chrono::steady_clock::time_point giveUp{};
  for (uint32_t waited = 0;;) {
    if (Holds(seen, day, generation)) {
      known = seen & kOffsetMask;
      if (known != kLearningDay) break;
      if (++waited % 256 == 0) {
        auto now = std::chrono::steady_clock::now();
        if (waited == 256) giveUp = now + std::chrono::microseconds(50);
        if (now > giveUp) {
          known = LearnDay(day);
          slot.store(DaySlot(day, generation, known), std::memory_order_relaxed);
          break;
        }
      }
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
      seen = slot.load(std::memory_order_relaxed);
    } else if (slot.compare_exchange_weak(seen, DaySlot(day, generation, kLearningDay),
                                          std::memory_order_relaxed)) {
      known = LearnDay(day);
      slot.store(DaySlot(day, generation, known), std::memory_order_relaxed);
      break;
    }
  }
  if (known == kChangingDay) return false;
  offset = static_cast<long>(static_cast<int64_t>(known) - kOffsetBias);
  return true;
}

// The zone's offset over one quarter of an hour, kept per thread, for the days on which it
// changes. Zones change their offset only at whole quarters of an hour (in universal time),
// so one offset holds for the whole quarter; a quarter where that does not hold, or where the
// calendar alone would give other fields, is left to the library.
bool QuarterFields(std::time_t t, uint32_t generation, std::tm& out) {
  constexpr int64_t kQuarter = 900;
  struct Span {
    int64_t quarter = INT64_MIN;
    long offset = 0;
    bool byCalendar = false;
  };
  thread_local Span spans[64];
  thread_local uint32_t spansGeneration = 0;
  if (spansGeneration != generation) {
    for (Span& span : spans) span = Span();
    spansGeneration = generation;
  }
  int64_t seconds = static_cast<int64_t>(t);
  int64_t quarter = FloorDiv(seconds, kQuarter);
  Span& span = spans[static_cast<uint64_t>(quarter) % 64];
  if (span.quarter == quarter) {
    if (span.byCalendar) {
      out = BreakDownKept(seconds + span.offset);
      return true;
    }
    return localtime_r(&t, &out) != nullptr;
  }
  if (localtime_r(&t, &out) == nullptr) return false;
  std::tm first{}, last{};
  std::time_t start = static_cast<std::time_t>(quarter * kQuarter);
  std::time_t end = start + kQuarter - 1;
  bool steady = localtime_r(&start, &first) != nullptr && localtime_r(&end, &last) != nullptr &&
                first.tm_gmtoff == out.tm_gmtoff && last.tm_gmtoff == out.tm_gmtoff;
  span.quarter = quarter;
  span.offset = out.tm_gmtoff;
  span.byCalendar = steady && SameFields(BreakDown(seconds + out.tm_gmtoff), out);
  return true;
}

// Local time at `t` in zone generation `generation`: from the offset of its day where the
// zone keeps one all day (then in `dayOffset`), else from the quarter-hour offsets of this
// thread.
bool LocalFields(std::time_t t, uint32_t generation, std::tm& out, std::optional<long>& dayOffset) {
  int64_t seconds = static_cast<int64_t>(t);
  int64_t day = FloorDiv(seconds, kDay);
  // The day this thread asked for last, which the next entry mostly falls on too.
  thread_local int64_t lastDay = INT64_MIN;
  thread_local uint32_t lastGeneration = 0;
  thread_local long lastOffset = 0;
  if (day == lastDay && generation == lastGeneration) {
    out = BreakDownKept(seconds + lastOffset);
    dayOffset = lastOffset;
    return true;
  }
  long offset = 0;
  if (DayOffset(day, generation, offset)) {
    lastDay = day;
    lastGeneration = generation;
    lastOffset = offset;
    out = BreakDownKept(seconds + offset);
    dayOffset = offset;
    return true;
  }
  return QuarterFields(t, generation, out);
}

// The seconds (universal time) over which one local date stands under one whole-day offset,
// the last such span this thread packed a time in: most entries of a directory fall in one,
// and their times need no calendar at all.
struct DateSpan {
  int64_t from = 0, to = 0;  // [from, to)
  uint32_t generation = 0;
  long offset = 0;
  int64_t dayStart = 0;  // the local day's first second, in local seconds
  uint32_t date = 0;     // the packed date, in the top half
};
thread_local DateSpan lastSpan;

}  // namespace

void TimeZoneSetAnew() {
  uint32_t generation = zoneGeneration.load();
  zoneGeneration.store(generation % kGenerations + 1, std::memory_order_release);
}

namespace {

// PackDosTime outside the last span, which makes it the last span where it can.
__attribute__((noinline)) uint32_t PackDosTimeAnew(int64_t unixSeconds, uint32_t generation) {
  DateSpan& span = lastSpan;
  const uint32_t earliest = PackDosFields(kFirstYear, 1, 1, 0, 0, 0);
  const uint32_t latest = PackDosFields(kLastYear, 12, 31, 23, 58, 0);
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  std::optional<long> dayOffset;
  // A time too far out for the C library to break down lies outside the DOS range anyway.
  if (static_cast<int64_t>(t) != unixSeconds || !LocalFields(t, generation, local, dayOffset)) {
    return unixSeconds < 0 ? earliest : latest;
  }
  int year = local.tm_year + 1900;
  if (year < kFirstYear) return earliest;
  if (year > kLastYear) return latest;
  uint32_t packed = PackDosFields(year, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                  local.tm_min, local.tm_sec);
  if (dayOffset) {
    // Where both the universal day's offset and the local day hold.
    int64_t day = FloorDiv(unixSeconds, kDay);
    int64_t localDay = FloorDiv(unixSeconds + *dayOffset, kDay);
    span.from = std::max(day * kDay, localDay * kDay - *dayOffset);
    span.to = std::min((day + 1) * kDay, (localDay + 1) * kDay - *dayOffset);
    span.generation = generation;
    span.offset = *dayOffset;
    span.dayStart = localDay * kDay;
    span.date = packed & 0xFFFF0000u;
  }
  return packed;
}

}  // namespace

uint32_t PackDosTime(int64_t unixSeconds) {
  uint32_t generation = zoneGeneration.load(std::memory_order_acquire);
  const DateSpan& span = lastSpan;
  if (unixSeconds >= span.from && unixSeconds < span.to && generation == span.generation) {
    int64_t secs = unixSeconds + span.offset - span.dayStart;
    return span.date | static_cast<uint32_t>((secs / 3600) << 11 | (secs / 60 % 60) << 5 |
                                             (secs % 60) / 2);
  }
  return PackDosTimeAnew(unixSeconds, generation);
}

}  // namespace vls::platform
