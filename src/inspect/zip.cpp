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
//   central header (46)  0    4 ... 8       12     14     16 ... 24         28     30     32
//                        +----+-----+-------+------+------+-----+----------+------+------+------+--
//                        | PK12 | . | flags | time | date | ... | unpacked | nlen | xlen | clen | .
//                        +----+-----+-------+------+------+-----+----------+------+------+------+--
//                        46: name, extra field, comment; flag bit 11: the name is UTF-8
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
constexpr uint32_t kSizeInZip64 = 0xFFFFFFFF;

constexpr uint32_t kLocalSig = 0x04034B50;
constexpr uint32_t kCentralSig = 0x02014B50;
constexpr uint32_t kEndSig = 0x06054B50;
constexpr uint32_t kLocatorSig = 0x07064B50;
constexpr uint32_t kZip64EndSig = 0x06064B50;

// Where the end record says the central directory is.
struct DirectoryPlace {
  int64_t endRecord = 0;
  uint64_t start = 0;
  uint64_t size = 0;
  uint64_t entries = 0;
};

class ZipWalker : public HeaderWalker {
 public:
  explicit ZipWalker(ArchiveInput& input) : input_(input) {}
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
    int64_t shifted = place.endRecord - static_cast<int64_t>(std::min<uint64_t>(
                                            place.size, static_cast<uint64_t>(place.endRecord)));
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
    out = MemberRecord{};
    size_t n = input_.ReadAt(position_, record_, kCentralHeaderSize);
    ByteView view(record_.data(), n);
    uint32_t signature = n >= 4 ? view.U32(kSignature) : 0;
    if (signature != kCentralSig || n < kCentralHeaderSize) {
      bool end = signature == kEndSig || signature == kZip64EndSig;
      return Fail(end ? ReaderStatus::endOfArchive : ReaderStatus::damaged);
    }
    size_t nameLength = view.U16(kCentralNameLength);
    size_t extraLength = view.U16(kCentralExtraLength);
    size_t wanted = std::min(nameLength, kMaxName);
    std::vector<uint8_t> name;
    int64_t nameAt = Advance(position_, kCentralHeaderSize);
    if (input_.ReadAt(nameAt, name, wanted) < wanted) return Fail(ReaderStatus::damaged);
    out.name = ZipMemberName(std::string(name.begin(), name.end()),
                             (view.U16(kCentralFlags) & kUtf8Name) != 0);
    out.time = (uint32_t{view.U16(kCentralDate)} << 16) | view.U16(kCentralTime);
    uint32_t size = view.U32(kCentralUnpackedSize);
    out.size = size == kSizeInZip64 ? Zip64Size(Advance(nameAt, nameLength), extraLength) : size;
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
      place.entries = end.U16(kEndTotalEntries);
      place.size = end.U32(kEndDirSize);
      place.start = end.U32(kEndDirStart);
      if (place.start == kSizeInZip64 || place.size == kSizeInZip64 || place.entries == 0xFFFF) {
        ReadZip64End(place);
      }
      return true;
    }
    return false;
  }

  // Replaces the end record's fields by those of the zip64 end record, when there is one.
  void ReadZip64End(DirectoryPlace& place) {
    std::vector<uint8_t> bytes;
    int64_t locatorAt = place.endRecord - static_cast<int64_t>(kLocatorSize);
    if (input_.ReadAt(locatorAt, bytes, kLocatorSize) < kLocatorSize) return;
    ByteView locator(bytes.data(), bytes.size());
    if (locator.U32(kSignature) != kLocatorSig) return;
    int64_t endAt = Advance(0, locator.U64(kLocatorEndOffset));
    if (input_.ReadAt(endAt, bytes, kZip64EndSize) < kZip64EndSize) return;
    ByteView end(bytes.data(), bytes.size());
    if (end.U32(kSignature) != kZip64EndSig) return;
    place.entries = end.U64(kZip64TotalEntries);
    place.size = end.U64(kZip64DirSize);
    place.start = end.U64(kZip64DirStart);
  }

  // The unpacked size kept in the zip64 extra field of a central header; it is the field's
  // first value, since the unpacked size is the first that overflowed.
  int64_t Zip64Size(int64_t extraAt, size_t extraLength) {
    std::vector<uint8_t> bytes;
    input_.ReadAt(extraAt, bytes, extraLength);
    ByteView extra(bytes.data(), bytes.size());
    for (size_t at = 0; extra.Has(at, 4);) {
      size_t length = extra.U16(at + 2);
      if (extra.U16(at) == kZip64ExtraId && length >= 8 && extra.Has(at + 4, 8)) {
        uint64_t size = extra.U64(at + 4);
        return size > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(size);
      }
      at += 4 + length;
    }
    return kSizeInZip64;
  }

  ArchiveInput& input_;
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

std::string ZipMemberName(std::string stored, bool utf8) {
  if (utf8) stored = platform::Utf8ToCp437(stored);
  if (!stored.empty() && stored.back() == '/') stored.pop_back();
  for (char& c : stored) {
    if (c == '/') c = '\\';
  }
  return ShortMemberName(stored);
}

ReaderStatus ListZip(ArchivePass& pass) {
  ZipWalker walker(pass.input());
  bool empty = false;
  if (walker.FindCentralDirectory() || walker.FindThroughEndRecord(empty)) {
    RunReadingLoop(pass, walker);
    return walker.status();
  }
  if (!empty) pass.EmitUncounted(ZipErrorMember(), true);
  return ReaderStatus::endOfArchive;
}

}  // namespace vls::inspect
