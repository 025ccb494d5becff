/*
 * Lists archives from the end backwards: the trailer is searched for, it gives the place and size
 * of the directory, and that is read whole before its entries become MemberRecords in order.
 * DwcStampDosTime converts the entry stamps by shifting them to a fixed zone and looking up the
 * year's daylight-saving span in dstTable. The table is shared state filled without a lock, at
 * start-up or by the first conversion, so it has to be complete before several threads list
 * archives.
 */
#include "inspect/dwc.h"

#include <vector>

#include "util/bytes.h"

namespace vls::inspect {

// DWC archives end with their directory and a 27-byte trailer that ends in "DWC":
//
//   ... member data ... | entry 1 | ... | entry n | trailer |
//
//   trailer   0            2            3 ... 20        24
//             +------------+------------+-----+---------+-------+
//             | trailer sz | entry size | ... | entries | "DWC" |
//             +------------+------------+-----+---------+-------+
//   entry     0                13         17           21
//             +----------------+----------+------------+-----
//             | name, 0-ended  | unpacked | unix stamp | ...
//             +----------------+----------+------------+-----
namespace {

constexpr size_t kTrailerSize = 27;
constexpr size_t kTrailerOwnSize = 0;
constexpr size_t kTrailerEntrySize = 2;
constexpr size_t kTrailerEntries = 20;

constexpr size_t kEntrySize = 34;
constexpr size_t kEntryName = 0;
constexpr size_t kEntryNameLength = 13;
constexpr size_t kEntryUnpacked = 13;
constexpr size_t kEntryStamp = 17;

constexpr int kSearchBlocks = 10;
constexpr int64_t kBlockSize = 256;
constexpr int64_t kBlockOverlap = 5;
// Also bounds the memory taken: the entry size is one byte, so the directory is at most 255 * 1800
// = 459000 bytes.
constexpr int64_t kMaxEntries = 1800;

// The archiver's fixed zone and daylight-saving rule.
constexpr int64_t kZoneOffset = 8 * 3600;
constexpr bool kDaylightSaving = true;
constexpr int kDstStartMonth = 4;
constexpr int kDstEndMonth = 10;
constexpr int kDstFirstYear = 1980;
constexpr int kDstLastYear = 2000;
constexpr int64_t kDstHour = 3600;

// The default end lies before the start, so an unfilled span contains no moment.
struct DstSpan {
  int64_t start = 0;
  int64_t end = -1;
};
DstSpan dstTable[kDstLastYear - kDstFirstYear + 1];
bool dstBuilt = false;

bool IsLeap(int year) { return year % 4 == 0; }
int64_t YearSeconds(int year) { return (IsLeap(year) ? 366 : 365) * int64_t{86400}; }
int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// The directory as the trailer describes it, read whole into memory.
struct DwcDirectory {
  int64_t entries = 0;
  std::vector<uint8_t> bytes;
};

// Searches the last blocks of the file backwards for "DWC"; returns the offset just past it,
// or -1.
int64_t FindTrailerEnd(ArchiveInput& input) {
  std::vector<uint8_t> block;
  for (int k = 1; k <= kSearchBlocks; ++k) {
    // Neighbouring blocks share 5 bytes, so a mark across a block boundary is seen whole in one of
    // them. In a file of 10000 bytes the first block starts at 9744 and the second at 9493, ending
    // at 9749. Ten blocks cover the last 2515 bytes.
    int64_t start = input.Size() - ((kBlockSize - kBlockOverlap) * k + kBlockOverlap);
    if (start < 0) start = 0;
    size_t n = input.ReadAt(start, block, kBlockSize);
    // Going downwards finds the last mark first. The index is unsigned, so n is tested before 3 is
    // taken from it, and the loop leaves at 0 before it could wrap.
    for (size_t j = n >= 3 ? n - 3 : 0; n >= 3; --j) {
      if (block[j] == 'D' && block[j + 1] == 'W' && block[j + 2] == 'C') {
        return start + static_cast<int64_t>(j) + 3;
      }
      if (j == 0) break;
    }
  }
  return -1;
}

// Finds the trailer, checks it and reads the directory; false when any of it fails.
bool LoadDwcDirectory(ArchiveInput& input, DwcDirectory& directory) {
  int64_t trailerEnd = FindTrailerEnd(input);
  if (trailerEnd < 0) return false;
  std::vector<uint8_t> bytes;
  if (input.ReadAt(trailerEnd - kTrailerSize, bytes, kTrailerSize) < kTrailerSize) return false;
  ByteView trailer(bytes.data(), bytes.size());
  // Read as signed, so a count with its top bit set turns negative and is refused below.
  int64_t entries = static_cast<int32_t>(trailer.U32(kTrailerEntries));
  if (entries < 0 || entries > kMaxEntries) return false;
  int64_t dirBytes = int64_t{trailer.U8(kTrailerEntrySize)} * entries;
  // Measured from the trailer's end, not the file's, so trailing bytes do no harm. With the end at
  // 1000, a trailer of 27 and 3 entries of 34, the directory starts at 1000 - (102 + 27) = 871.
  int64_t dirStart = trailerEnd - (dirBytes + trailer.U16(kTrailerOwnSize));
  if (dirStart < 0) return false;
  size_t wanted = static_cast<size_t>(dirBytes);
  if (input.ReadAt(dirStart, directory.bytes, wanted) < wanted) return false;
  directory.entries = entries;
  return true;
}

// Entry i (from 1); false when it would lie beyond the directory that was read.
bool GetDwcEntry(const DwcDirectory& directory, int64_t i, MemberRecord& out) {
  ByteView all(directory.bytes.data(), directory.bytes.size());
  size_t at = static_cast<size_t>(i - 1) * kEntrySize;
  // The block was sized with the trailer's entry size, but the steps are 34 bytes. Three entries
  // of 20 bytes give 60, and entry 2 would need 68, so it is refused.
  if (!all.Has(at, kEntrySize)) return false;
  ByteView entry = all.Sub(at, kEntrySize);
  out = MemberRecord{};
  out.name = ZeroEndedText(entry.Text(kEntryName, kEntryNameLength));
  out.size = entry.U32(kEntryUnpacked);
  out.time = DwcStampDosTime(entry.U32(kEntryStamp));
  return true;
}

bool InDaylightSaving(int year, int64_t local) {
  if (!kDaylightSaving || year < kDstFirstYear || year > kDstLastYear) return false;
  const DstSpan& span = dstTable[year - kDstFirstYear];
  return local >= span.start && local <= span.end;
}

}  // namespace

int64_t SecondsSince1970(int year, int month, int day, int hour, int minute, int second) {
  int64_t s = 0;
  // Years before 1970 add nothing, so the year must be 1970 or later.
  for (int y = 1970; y < year; ++y) s += YearSeconds(y);
  for (int m = 1; m < month; ++m) s += DaysInMonth(year, m) * int64_t{86400};
  return s + (day - 1) * int64_t{86400} + hour * 3600 + minute * 60 + second;
}

int Weekday(int year, int month, int day) {
  // Sakamoto's method over the Gregorian calendar.
  static constexpr int kMonthOffset[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count as part of the year before, which puts the leap day at the end of
  // the counted year.
  if (month < 3) year -= 1;
  return (year + year / 4 - year / 100 + year / 400 + kMonthOffset[month - 1] + day) % 7;
}

void BuildDstTable() {
  for (int year = kDstFirstYear; year <= kDstLastYear; ++year) {
    int first = 1;
    while (Weekday(year, kDstStartMonth, first) != 0) ++first;
    int last = 31;
    while (Weekday(year, kDstEndMonth, last) != 0) --last;
    // Both ends are in standard time, before the extra hour. For 1990 the span runs from 1 April
    // 03:00 to 28 October 01:00.
    dstTable[year - kDstFirstYear] = {SecondsSince1970(year, kDstStartMonth, first, 3, 0, 0),
                                      SecondsSince1970(year, kDstEndMonth, last, 1, 0, 0)};
  }
  dstBuilt = true;
}

uint32_t DwcStampDosTime(uint32_t stamp) {
  if (!dstBuilt) BuildDstTable();
  // Widened before subtracting, so a stamp below 28800 goes negative instead of wrapping to a late
  // date.
  const int64_t local = int64_t{stamp} - kZoneOffset;
  int64_t s = local;
  int year = 1970;
  while (s >= YearSeconds(year)) {
    s -= YearSeconds(year);
    ++year;
  }
  // Stamps before 1980 in the archiver's zone cannot be put in the DOS form.
  if (local < 0 || year < 1980) return 0;
  // Added before the month and day are split off, so it can carry: 31 May 23:30 becomes 1 June
  // 00:30. The spans end in October, so the year found above stays right.
  if (InDaylightSaving(year, local)) s += kDstHour;
  int month = 1;
  while (month < 12 && s >= DaysInMonth(year, month) * int64_t{86400}) {
    s -= DaysInMonth(year, month) * int64_t{86400};
    ++month;
  }
  int day = static_cast<int>(s / 86400) + 1;
  s %= 86400;
  uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  uint32_t time =
      static_cast<uint32_t>(((s / 3600) << 11) | (((s % 3600) / 60) << 5) | ((s % 60) / 2));
  return (date << 16) | time;
}

ReaderStatus ListDwc(ArchivePass& pass) {
  DwcDirectory directory;
  if (!LoadDwcDirectory(pass.input(), directory)) {
    pass.Message("Failed to get DWC header");
    return ReaderStatus::endOfArchive;
  }
  MemberRecord member;
  for (int64_t i = 1; i <= directory.entries; ++i) {
    // Members already emitted stay listed; the damage shows in the status alone.
    if (!GetDwcEntry(directory, i, member)) return ReaderStatus::damaged;
    pass.Emit(member, i == directory.entries);
  }
  return ReaderStatus::ok;
}

}  // namespace vls::inspect
