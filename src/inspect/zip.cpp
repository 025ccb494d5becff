#include "inspect/zip.h"

#include <algorithm>
#include <vector>

#include "platform/cp437.h"
#include "util/bytes.h"

namespace vls::inspect {

// ZIP records used here. The local headers are walked only to find the central directory;
// every member is taken from its central header.
//
//   local header (30)    0    4 ...  18       22 ... 26     28      30
//                        +----+------+--------+------+------+-------+------+-------+------+
//                        | PK34 | .. | packed | .... | nlen | xlen  | name | extra | data |
//                        +----+------+--------+------+------+-------+------+-------+------+
//   (the local header's flags stand at 6: bit 3 says the sizes follow the data)
//   central header (46)  0    4    6 .. 8     12   14   16 .. 24       28   30   32
//                        +----+----+----+-----+----+----+----+--------+----+----+----+--
//                        |PK12|made| .. |flags|time|date| .. |unpacked|nlen|xlen|clen| .
//                        +----+----+----+-----+----+----+----+--------+----+----+----+--
//                        46: name, extra field, comment; flag bit 11: the name is UTF-8; the high
//                        byte of "made" is the system that made the entry (3 Unix, 19 macOS)
//   extra field          a row of blocks: id (2), length (2), data; the Unicode Path block
//                        (0x7075) holds a version (1), the CRC-32 of the stored name (4) and
//                        the name in UTF-8
//   end record (22)      0    4 ... 10      12        16         20
//                        +----+-----+-------+---------+----------+------+
//                        | PK56 | . | total | cd size | cd start | clen |
//                        +----+-----+-------+---------+----------+------+
//   zip64 locator (20) before the end record: PK67 at 0, the zip64 end record's offset at 8;
//   zip64 end record: PK66 at 0, total entries at 32, cd size at 40, cd start at 48.
namespace {

constexpr size_t kSignature = 0;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kLocalFlags = 6;
constexpr uint16_t kSizesAfterData = 0x0008;  // flag bit 3: the sizes follow the data
constexpr size_t kLocalPackedSize = 18;
constexpr size_t kLocalNameLength = 26;
constexpr size_t kLocalExtraLength = 28;

constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kCentralMadeBy = 4;
constexpr uint8_t kMadeOnUnix = 3;
constexpr uint8_t kMadeOnMac = 19;
constexpr size_t kCentralFlags = 8;
constexpr uint16_t kUtf8Name = 0x0800;  // flag bit 11: the name is UTF-8, not code page 437
constexpr size_t kCentralTime = 12;
constexpr size_t kCentralDate = 14;
constexpr size_t kCentralUnpackedSize = 24;
constexpr size_t kCentralNameLength = 28;
constexpr size_t kCentralExtraLength = 30;
constexpr size_t kCentralCommentLength = 32;
constexpr size_t kMaxName = 255;

constexpr size_t kEndRecordSize = 22;
constexpr size_t kEndTotalEntries = 10;
constexpr size_t kEndDirSize = 12;
constexpr size_t kEndDirStart = 16;
// The end record and the longest archive comment it may carry.
constexpr size_t kEndSearchSize = kEndRecordSize + 0xFFFF;

constexpr size_t kLocatorSize = 20;
constexpr size_t kLocatorEndOffset = 8;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kZip64TotalEntries = 32;
constexpr size_t kZip64DirSize = 40;
constexpr size_t kZip64DirStart = 48;
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint16_t kUnicodePathId = 0x7075;
constexpr size_t kUnicodePathCrc = 1;
constexpr size_t kUnicodePathName = 5;
constexpr uint32_t kSizeInZip64 = 0xFFFFFFFF;

constexpr uint32_t kLocalSig = 0x04034B50;
constexpr uint32_t kCentralSig = 0x02014B50;
constexpr uint32_t kEndSig = 0x06054B50;
constexpr uint32_t kLocatorSig = 0x07064B50;
constexpr uint32_t kZip64EndSig = 0x06064B50;

// Where the end record says the central directory is.
struct DirectoryPlace {
  int64_t endRecord = 0;
  // Where the central directory ends in the file as it is: at the zip64 end record when there
  // is one, else at the end record.
  int64_t directoryEnd = 0;
  uint64_t start = 0;
  uint64_t size = 0;
  uint64_t entries = 0;
};

// The data of the first block `id` of an extra field, cut at the field's end; empty when there
// is none.
ByteView ExtraBlock(const ByteView& extra, uint16_t id) {
  for (size_t at = 0; extra.Has(at, 4);) {
    size_t length = extra.U16(at + 2);
    if (extra.U16(at) == id) return extra.Sub(at + 4, length);
    at += 4 + length;
  }
  return {};
}

// The CRC-32 of ZIP (and of the Unicode Path block's check of the stored name).
uint32_t Crc32(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (char c : bytes) {
    crc ^= static_cast<uint8_t>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

class ZipWalker : public HeaderWalker {
 public:
  // Without `namesWanted`, the members' names are left empty (for the counting pass).
  ZipWalker(ArchiveInput& input, bool namesWanted) : input_(input), namesWanted_(namesWanted) {}
  ReaderStatus status() const { return status_; }

  // Walks the local headers up to the first central header; true with the position there.
  bool FindCentralDirectory() {
    position_ = 0;
    while (true) {
      size_t n = input_.ReadAt(position_, record_, kLocalHeaderSize);
      ByteView view(record_.data(), n);
      if (n < kLocalHeaderSize) return Fail(ReaderStatus::damaged);
      uint32_t signature = view.U32(kSignature);
      if (signature == kCentralSig) {
        status_ = ReaderStatus::centralDirectory;
        return true;
      }
      if (signature == kEndSig) return Fail(ReaderStatus::endOfArchive);
      if (signature != kLocalSig) return Fail(ReaderStatus::damaged);
      // Sizes given after the data leave no way to step over it: what follows the header is
      // the member's data, which may even be a stored archive of its own, so the scan stops
      // and the end record is asked instead.
      if ((view.U16(kLocalFlags) & kSizesAfterData) && view.U32(kLocalPackedSize) == 0) {
        return Fail(ReaderStatus::damaged);
      }
      position_ = Advance(position_, kLocalHeaderSize + uint64_t{view.U32(kLocalPackedSize)} +
                                         view.U16(kLocalNameLength) + view.U16(kLocalExtraLength));
    }
  }

  // Finds the central directory through the end record when the local headers do not lead to
  // it (sizes given after the data, a program in front of the archive). Sets `empty` when the
  // end record says the archive holds no entries.
  bool FindThroughEndRecord(bool& empty) {
    DirectoryPlace place;
    empty = false;
    if (!FindEndRecord(place)) return false;
    if (place.entries == 0) {
      empty = true;
      return Fail(ReaderStatus::endOfArchive);
    }
    int64_t stated = Advance(0, place.start);
    // A program put before the archive shifts every offset by its own length.
    int64_t shifted =
        place.directoryEnd - static_cast<int64_t>(std::min<uint64_t>(
                                 place.size, static_cast<uint64_t>(place.directoryEnd)));
    for (int64_t candidate : {stated, shifted}) {
      if (IsCentralHeader(candidate)) {
        position_ = candidate;
        status_ = ReaderStatus::centralDirectory;
        return true;
      }
    }
    return Fail(ReaderStatus::damaged);
  }

  bool ReadHeader(MemberRecord& out) override {
    // The record's strings keep their room from member to member.
    out.name.clear();
    out.stored.clear();
    out.size = 0;
    out.time = 0;
    out.isMember = true;
    size_t n = input_.ReadAt(position_, record_, kCentralHeaderSize);
    ByteView view(record_.data(), n);
    uint32_t signature = n >= 4 ? view.U32(kSignature) : 0;
    if (signature != kCentralSig || n < kCentralHeaderSize) {
      bool end = signature == kEndSig || signature == kZip64EndSig;
      return Fail(end ? ReaderStatus::endOfArchive : ReaderStatus::damaged);
    }
    size_t nameLength = view.U16(kCentralNameLength);
    size_t extraLength = view.U16(kCentralExtraLength);
    // The whole name is read, since the Unicode Path block checks it by its CRC; only its
    // first 255 characters are shown. The name and the extra field stand together after the
    // header: one look takes both.
    int64_t nameAt = Advance(position_, kCentralHeaderSize);
    ByteView both = input_.Peek(nameAt, nameLength + extraLength);
    size_t nameGot = std::min(both.size(), nameLength);
    if (nameGot < std::min(nameLength, kMaxName)) return Fail(ReaderStatus::damaged);
    std::string_view raw(reinterpret_cast<const char*>(both.data()), nameGot);
    ByteView extraView = both.Sub(nameLength, extraLength);
    // The counting pass needs the sizes alone; the names are read all the same, so that it
    // meets every damage the listing pass meets.
    if (namesWanted_) {
      out.stored = ZipStoredName(raw, view.U16(kCentralFlags), view.U16(kCentralMadeBy),
                                 extraView, nameGot == nameLength);
      if (out.stored.size() > kMaxName) out.stored.resize(kMaxName);
      out.name = ZipMemberName(out.stored, false);
    }
    out.time = (uint32_t{view.U16(kCentralDate)} << 16) | view.U16(kCentralTime);
    uint32_t size = view.U32(kCentralUnpackedSize);
    out.size = size == kSizeInZip64 ? Zip64Size(extraView) : size;
    position_ =
        Advance(nameAt, uint64_t{nameLength} + extraLength + view.U16(kCentralCommentLength));
    return true;
  }

 private:
  bool Fail(ReaderStatus status) {
    status_ = status;
    return false;
  }

  bool IsCentralHeader(int64_t at) {
    uint8_t sig[4];
    return input_.ReadAt(at, sig, 4) == 4 && le32(sig) == kCentralSig;
  }

  // Searches the end of the file backwards for the end record and reads where it puts the
  // central directory, following the zip64 locator when the record's fields overflowed.
  bool FindEndRecord(DirectoryPlace& place) {
    int64_t from = std::max<int64_t>(0, input_.Size() - static_cast<int64_t>(kEndSearchSize));
    std::vector<uint8_t> tail;
    input_.ReadAt(from, tail, kEndSearchSize);
    if (tail.size() < kEndRecordSize) return false;
    for (size_t i = tail.size() - kEndRecordSize + 1; i-- > 0;) {
      if (le32(tail.data() + i) != kEndSig) continue;
      ByteView end(tail.data() + i, kEndRecordSize);
      place.endRecord = from + static_cast<int64_t>(i);
      place.directoryEnd = place.endRecord;
      place.entries = end.U16(kEndTotalEntries);
      place.size = end.U32(kEndDirSize);
      place.start = end.U32(kEndDirStart);
      // A zip64 end record stands between the central directory and the end record whenever
      // a locator says so, also where the end record's own fields did not overflow.
      ReadZip64End(place);
      return true;
    }
    return false;
  }

  // Replaces the end record's fields by those of the zip64 end record, when there is one.
  void ReadZip64End(DirectoryPlace& place) {
    std::vector<uint8_t> bytes;
    int64_t locatorAt = place.endRecord - static_cast<int64_t>(kLocatorSize);
    if (locatorAt < 0 || input_.ReadAt(locatorAt, bytes, kLocatorSize) < kLocatorSize) return;
    ByteView locator(bytes.data(), bytes.size());
    if (locator.U32(kSignature) != kLocatorSig) return;
    // The locator's offset is shifted by a program in front of the archive like every other
    // one; the record then stands where it is written, right before the locator.
    int64_t stated = Advance(0, locator.U64(kLocatorEndOffset));
    int64_t before = locatorAt - static_cast<int64_t>(kZip64EndSize);
    for (int64_t endAt : {stated, before}) {
      if (endAt < 0 || input_.ReadAt(endAt, bytes, kZip64EndSize) < kZip64EndSize) continue;
      ByteView end(bytes.data(), bytes.size());
      if (end.U32(kSignature) != kZip64EndSig) continue;
      place.directoryEnd = endAt;
      place.entries = end.U64(kZip64TotalEntries);
      place.size = end.U64(kZip64DirSize);
      place.start = end.U64(kZip64DirStart);
      return;
    }
  }

  // The unpacked size kept in the zip64 extra field of a central header; it is the field's
  // first value, since the unpacked size is the first that overflowed.
  static int64_t Zip64Size(const ByteView& extra) {
    ByteView block = ExtraBlock(extra, kZip64ExtraId);
    if (!block.Has(0, 8)) return kSizeInZip64;
    uint64_t size = block.U64(0);
    return size > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(size);
  }

  ArchiveInput& input_;
  bool namesWanted_;
  std::vector<uint8_t> record_;
  int64_t position_ = 0;
  ReaderStatus status_ = ReaderStatus::ok;
};

// The member line that stands for an archive whose central directory cannot be found.
MemberRecord ZipErrorMember() {
  MemberRecord error;
  error.name = "ZipError.!!!";
  return error;
}

}  // namespace

std::string ZipStoredName(std::string_view raw, uint16_t flags, uint16_t madeBy,
                          const ByteView& extra, bool whole) {
  // The Unicode Path block names the member only while it belongs to the name beside it: a
  // tool that renamed the member without knowing the block left a CRC that no longer fits.
  ByteView unicode = ExtraBlock(extra, kUnicodePathId);
  if (whole && unicode.Has(0, kUnicodePathName) && unicode.U8(0) == 1 &&
      unicode.size() > kUnicodePathName && unicode.U32(kUnicodePathCrc) == Crc32(raw)) {
    return platform::Utf8ToCp437(unicode.Text(kUnicodePathName, unicode.size()));
  }
  // Printable ASCII is the same in every form the name may be in.
  if (platform::IsPrintableAscii(raw)) return std::string(raw);
  if (flags & kUtf8Name) return platform::Utf8ToCp437(raw);
  // Unix and macOS tools store the names as the system holds them, in UTF-8 today, without
  // setting the flag; a name that is not valid UTF-8 came from an older code page and stays
  // as it is.
  uint8_t system = static_cast<uint8_t>(madeBy >> 8);
  if ((system == kMadeOnUnix || system == kMadeOnMac) && platform::IsUtf8(raw)) {
    return platform::Utf8ToCp437(raw);
  }
  return std::string(raw);
}

std::string ZipMemberName(std::string stored, bool utf8) {
  if (utf8) stored = platform::Utf8ToCp437(stored);
  if (!stored.empty() && stored.back() == '/') stored.pop_back();
  for (char& c : stored) {
    if (c == '/') c = '\\';
  }
  return ShortMemberName(stored);
}

ReaderStatus ListZip(ArchivePass& pass) {
  ZipWalker walker(pass.input(), !pass.countMode());
  bool empty = false;
  if (walker.FindCentralDirectory() || walker.FindThroughEndRecord(empty)) {
    RunReadingLoop(pass, walker);
    return walker.status();
  }
  if (!empty) pass.EmitUncounted(ZipErrorMember(), true);
  return ReaderStatus::endOfArchive;
}

}  // namespace vls::inspect
