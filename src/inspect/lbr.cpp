#include "inspect/lbr.h"

#include <string>
#include <vector>

#include "util/bytes.h"

namespace vls::inspect {

// LBR directory entry, 32 bytes; the directory fills the first sectors of the library and its
// first entry describes the directory itself:
//
//   0        1         9     12      14       16    18      20      22      24      26
//   +--------+---------+-----+-------+--------+-----+-------+-------+-------+-------+-----+
//   | status | name    | ext | index | length | crc | cdate | mdate | ctime | mtime | pad |
//   +--------+---------+-----+-------+--------+-----+-------+-------+-------+-------+-----+
//
// Lengths and indexes count 128-byte sectors; dates count days from 1 January 1978 (day 1).
namespace {

constexpr size_t kStatus = 0;
constexpr size_t kName = 1;
constexpr size_t kNameLength = 8;
constexpr size_t kExtension = 9;
constexpr size_t kExtensionLength = 3;
constexpr size_t kIndex = 12;
constexpr size_t kLength = 14;
constexpr size_t kChangeDate = 20;
constexpr size_t kChangeTime = 24;
constexpr size_t kEntrySize = 32;
constexpr uint8_t kActive = 0;
constexpr int64_t kSectorSize = 128;
constexpr int64_t kEntriesPerSector = kSectorSize / kEntrySize;

constexpr int kFirstYear = 1978;
constexpr int kFirstDosYear = 1980;
constexpr int kLastDosYear = 2107;

bool IsLeap(int year) { return year % 4 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

std::string TrimRight(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The member's name: the blank-padded name, then the extension as it stands unless it is blank.
std::string LbrName(const ByteView& entry) {
  std::string name = TrimRight(entry.Text(kName, kNameLength));
  std::string extension = entry.Text(kExtension, kExtensionLength);
  if (TrimRight(extension).empty()) return name;
  return name + "." + extension;
}

class LbrWalker : public HeaderWalker {
 public:
  explicit LbrWalker(ArchiveInput& input) : input_(input) {}
  ReaderStatus status() const { return status_; }

  // Reads the entry that describes the directory; false when the file is no LBR library.
  bool ReadDirectoryEntry() {
    MemberRecord first;
    if (!ReadHeader(first)) return false;
    ByteView view(entry_.data(), entry_.size());
    if (view.U16(kIndex) != 0 || view.U16(kLength) == 0) {
      status_ = ReaderStatus::damaged;
      return false;
    }
    remaining_ = view.U16(kLength) * kEntriesPerSector - 1;
    return true;
  }

  // The next active entry; inactive slots use up directory entries without a member.
  bool ReadHeader(MemberRecord& out) override {
    out = MemberRecord{};
    while (true) {
      if (--remaining_ < 0) {
        status_ = ReaderStatus::endOfArchive;
        return false;
      }
      if (input_.ReadAt(position_, entry_, kEntrySize) < kEntrySize) {
        status_ = ReaderStatus::damaged;
        return false;
      }
      position_ = Advance(position_, kEntrySize);
      if (entry_[kStatus] == kActive) break;
    }
    ByteView view(entry_.data(), entry_.size());
    out.name = LbrName(view);
    out.size = int64_t{view.U16(kLength)} * kSectorSize;
    uint16_t date = LbrDosDate(view.U16(kChangeDate));
    // A date before 1980 cannot be shown; the time of that day means nothing on its own.
    out.time = date == 0 ? 0 : (uint32_t{date} << 16) | view.U16(kChangeTime);
    return true;
  }

 private:
  ArchiveInput& input_;
  std::vector<uint8_t> entry_;
  int64_t position_ = 0;
  int64_t remaining_ = 1;
  ReaderStatus status_ = ReaderStatus::ok;
};

}  // namespace

uint16_t LbrDosDate(uint16_t day) {
  int year = kFirstYear;
  int d = day;
  while (d > (IsLeap(year) ? 366 : 365)) {
    d -= IsLeap(year) ? 366 : 365;
    ++year;
  }
  int month = 1;
  while (d > DaysInMonth(year, month)) {
    d -= DaysInMonth(year, month);
    ++month;
  }
  if (year < kFirstDosYear || year > kLastDosYear) return 0;
  return static_cast<uint16_t>(d + 32 * month + 512 * (year - kFirstDosYear));
}

ReaderStatus ListLbr(ArchivePass& pass) {
  LbrWalker walker(pass.input());
  if (walker.ReadDirectoryEntry()) RunReadingLoop(pass, walker);
  return walker.status();
}

}  // namespace vls::inspect
