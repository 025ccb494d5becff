#include "inspect/rar.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos_time.h"
#include "util/bytes.h"

namespace vls::inspect {

// RAR 1.5 to 4: the marker "Rar!" 1A 07 00, the archive header, then blocks that all begin
// alike; a block and the data added to it take size + added size bytes:
//
//   0       2      3       5      7
//   +-------+------+-------+------+------------+------
//   | crc16 | type | flags | size | added size | ...      added size (4) only with flag 0x8000
//   +-------+------+-------+------+------------+------
//
//   archive header (0x73): 13 bytes or more; flag 0x0080: every later header is encrypted.
//   file header (0x74), and RAR 3's service headers (0x7A) in the same layout:
//   7        11         15     16    20     24    25       26     28     32      36      32/40
//   +--------+----------+------+-----+------+-----+--------+------+------+-------+-------+------
//   | packed | unpacked | host | crc | time | ver | method | nlen | attr | hpack | hunp  | name
//   +--------+----------+------+-----+------+-----+--------+------+------+-------+-------+------
//   the packed size is the added size; the high halves hpack and hunp only with flag 0x0100;
//   flag 0x0200: the name is an OEM name, a 0 byte and the name in Unicode; host 3 is Unix.
//   end of archive (0x7B). Old-style comments, subblocks and recovery records (0x75 to 0x79)
//   and any unknown type are stepped over by their sizes.
//
// RAR 5: the signature "Rar!" 1A 07 01 00, then headers built of vints (seven bits a byte, low
// bits first, the top bit set on every byte but the last; at most ten bytes):
//
//   +-------+------+------+-------+--------------+-------------+--------+-------+------
//   | crc32 | size | type | flags | [extra size] | [data size] | fields | extra | data
//   +-------+------+------+-------+--------------+-------------+--------+-------+------
//   size counts from the type to the end of the extra area; extra size with flag 0x0001, data
//   size with flag 0x0002. Types: 1 archive, 2 file, 3 service, 4 archive encryption, 5 end.
//   file fields: file flags, unpacked size, attributes, [mtime u32 with file flag 0x0002],
//   [crc32 with 0x0004], compression, host OS, name length, name (UTF-8). File flags: 0x0001
//   a folder, 0x0008 the unpacked size is unknown.
//   extra records: size (from the type on), type, data. Type 3, the times: flags (0x0001 Unix
//   seconds, else Windows 100 ns units since 1601; 0x0002 mtime present), then mtime.
namespace {

constexpr size_t kMaxName = 255;
constexpr char kMarker4[] = "Rar!\x1A\x07\x00";
constexpr size_t kMarker4Size = 7;
constexpr char kSignature5[] = "Rar!\x1A\x07\x01\x00";
constexpr size_t kSignature5Size = 8;

// RAR 1.5 to 4.
constexpr size_t kBlockType = 2;
constexpr size_t kBlockFlags = 3;
constexpr size_t kBlockSize = 5;
constexpr size_t kAddedSize = 7;
constexpr size_t kBaseSize = 7;
constexpr size_t kArchiveHeaderSize = 13;
constexpr size_t kPackedSize = 7;
constexpr size_t kUnpackedSize = 11;
constexpr size_t kHostOs = 15;
constexpr size_t kFileTime = 20;
constexpr size_t kNameLength = 26;
constexpr size_t kHighPackedSize = 32;
constexpr size_t kHighUnpackedSize = 36;
constexpr size_t kFileFixedSize = 32;
constexpr size_t kLargeFixedSize = 40;

constexpr uint8_t kArchiveBlock = 0x73;
constexpr uint8_t kFileBlock = 0x74;
constexpr uint8_t kServiceBlock = 0x7A;
constexpr uint8_t kEndBlock = 0x7B;
constexpr uint16_t kHasAddedSize = 0x8000;
constexpr uint16_t kEncryptedHeaders = 0x0080;
constexpr uint16_t kLargeFile = 0x0100;
constexpr uint16_t kUnicodeName = 0x0200;
constexpr uint8_t kHostUnix = 3;

// RAR 5.
constexpr size_t kCrcSize = 4;
constexpr size_t kMaxVintBytes = 10;
// The format keeps a header's size in at most three vint bytes.
constexpr uint64_t kMaxHeaderSize = 2 * 1024 * 1024;
constexpr uint64_t kFileHeader = 2;
constexpr uint64_t kEncryptionHeader = 4;
constexpr uint64_t kEndHeader = 5;
constexpr uint64_t kHasExtra = 0x0001;
constexpr uint64_t kHasData = 0x0002;
constexpr uint64_t kFileHasTime = 0x0002;
constexpr uint64_t kFileHasCrc = 0x0004;
constexpr uint64_t kSizeUnknown = 0x0008;
constexpr uint64_t kTimeRecord = 3;
constexpr uint64_t kTimeIsUnix = 0x0001;
constexpr uint64_t kTimeHasMtime = 0x0002;
constexpr int64_t kWindowsTicksPerSecond = 10000000;
constexpr int64_t kWindowsEpochOffset = 11644473600;  // seconds from 1601 to 1970

int64_t SizeField(uint64_t size) {
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  return static_cast<int64_t>(size > kMax ? kMax : size);
}

bool StartsWith(const std::vector<uint8_t>& bytes, const char* mark, size_t length) {
  return bytes.size() >= length && std::memcmp(bytes.data(), mark, length) == 0;
}

// Walks the blocks of RAR 1.5 to 4, stepping over every block that is not a file header.
class Rar4Walker : public HeaderWalker {
 public:
  // Without `details` (the counting pass) only the sizes of the members are taken.
  Rar4Walker(ArchiveInput& input, bool details) : input_(input), details_(details) {}
  ReaderStatus status() const { return status_; }

  // Reads the archive header after the marker; false when there is none. `encrypted` tells
  // whether the headers after it are encrypted.
  bool ReadArchiveHeader(bool& encrypted) {
    position_ = kMarker4Size;
    if (!ReadBlock() || type_ != kArchiveBlock || header_.size() < kArchiveHeaderSize) {
      return Fail(ReaderStatus::damaged);
    }
    encrypted = (flags_ & kEncryptedHeaders) != 0;
    return true;
  }

  bool ReadHeader(MemberRecord& out) override {
    out = MemberRecord{};
    while (ReadBlock()) {
      if (type_ == kFileBlock) return TakeFile(out);
    }
    return false;
  }

 private:
  bool Fail(ReaderStatus status) {
    status_ = status;
    return false;
  }

  bool IsFileLayout() const { return type_ == kFileBlock || type_ == kServiceBlock; }

  // Reads the block at the position into header_ and moves the position past it and its
  // added data. False at the end block, the end of the file or damage.
  bool ReadBlock() {
    size_t n = input_.ReadAt(position_, header_, kBaseSize);
    if (n == 0) return Fail(ReaderStatus::endOfArchive);
    if (n < kBaseSize) return Fail(ReaderStatus::damaged);
    ByteView base(header_.data(), n);
    type_ = base.U8(kBlockType);
    flags_ = base.U16(kBlockFlags);
    size_t size = base.U16(kBlockSize);
    if (type_ == kEndBlock) return Fail(ReaderStatus::endOfArchive);
    size_t fixed = IsFileLayout() ? ((flags_ & kLargeFile) ? kLargeFixedSize : kFileFixedSize)
                   : (flags_ & kHasAddedSize) ? kAddedSize + 4
                                              : kBaseSize;
    if (size < fixed) return Fail(ReaderStatus::damaged);
    if (input_.ReadAt(position_, header_, size) < size) return Fail(ReaderStatus::damaged);
    ByteView view(header_.data(), header_.size());
    uint64_t added = 0;
    if (IsFileLayout()) {
      added = view.U32(kPackedSize);
      if (flags_ & kLargeFile) added |= uint64_t{view.U32(kHighPackedSize)} << 32;
    } else if (flags_ & kHasAddedSize) {
      added = view.U32(kAddedSize);
    }
    position_ = Advance(Advance(position_, size), added);
    return true;
  }

  // The member of the file header in header_.
  bool TakeFile(MemberRecord& out) {
    ByteView view(header_.data(), header_.size());
    bool large = (flags_ & kLargeFile) != 0;
    size_t nameAt = large ? kLargeFixedSize : kFileFixedSize;
    size_t nameLength = view.U16(kNameLength);
    if (!view.Has(nameAt, nameLength)) return Fail(ReaderStatus::damaged);
    uint64_t size = view.U32(kUnpackedSize);
    if (large) size |= uint64_t{view.U32(kHighUnpackedSize)} << 32;
    out.size = SizeField(size);
    if (!details_) return true;
    std::string name = view.Text(nameAt, nameLength);
    bool utf8 = view.U8(kHostOs) == kHostUnix;
    if (flags_ & kUnicodeName) {
      // The OEM name stands before the 0 byte. Without one the whole field is the name, and
      // RAR keeps it in UTF-8 then.
      size_t zero = name.find('\0');
      utf8 = zero == std::string::npos;
      if (!utf8) name.resize(zero);
    }
    out.name = RarMemberName(name, utf8);
    out.time = view.U32(kFileTime);
    return true;
  }

  ArchiveInput& input_;
  bool details_;
  std::vector<uint8_t> header_;
  int64_t position_ = 0;
  uint8_t type_ = 0;
  uint16_t flags_ = 0;
  ReaderStatus status_ = ReaderStatus::ok;
};

// Reads the fields of one RAR 5 header, never past the end it was given.
class FieldCursor {
 public:
  FieldCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t position() const { return at_; }
  size_t remaining() const { return size_ - at_; }

  // False past the end, or for a vint longer than ten bytes.
  bool Vint(uint64_t& value) {
    value = 0;
    for (size_t i = 0; i < kMaxVintBytes; ++i) {
      if (at_ >= size_) return false;
      uint8_t byte = data_[at_++];
      value |= uint64_t{byte & 0x7Fu} << (7 * i);
      if ((byte & 0x80) == 0) return true;
    }
    return false;
  }
  bool U32(uint32_t& value) {
    if (remaining() < 4) return false;
    value = le32(data_ + at_);
    at_ += 4;
    return true;
  }
  bool U64(uint64_t& value) {
    if (remaining() < 8) return false;
    value = le64(data_ + at_);
    at_ += 8;
    return true;
  }
  bool Text(uint64_t length, std::string& out) {
    if (length > remaining()) return false;
    out.assign(reinterpret_cast<const char*>(data_ + at_), static_cast<size_t>(length));
    at_ += static_cast<size_t>(length);
    return true;
  }
  // A cursor over the next `length` bytes, which this one steps over; false when they are not
  // all there.
  bool Split(uint64_t length, FieldCursor& part) {
    if (length > remaining()) return false;
    part = FieldCursor(data_ + at_, static_cast<size_t>(length));
    at_ += static_cast<size_t>(length);
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// One RAR 5 header as read: its type and flags, its own fields and its extra area.
struct Header5 {
  uint64_t type = 0;
  FieldCursor fields{nullptr, 0};
  FieldCursor extra{nullptr, 0};
};

// Walks the headers of RAR 5, stepping over every header that is not a file header.
class Rar5Walker : public HeaderWalker {
 public:
  // Without `details` (the counting pass) only the sizes of the members are taken.
  Rar5Walker(ArchiveInput& input, bool details) : input_(input), details_(details) {}
  ReaderStatus status() const { return status_; }

  // True when the first header is the archive encryption header: every header after it is
  // encrypted.
  bool HeadersEncrypted() {
    Header5 header;
    int64_t start = position_;
    bool encrypted = ReadBlock(header) && header.type == kEncryptionHeader;
    position_ = start;
    status_ = ReaderStatus::ok;
    return encrypted;
  }

  bool ReadHeader(MemberRecord& out) override {
    out = MemberRecord{};
    Header5 header;
    while (ReadBlock(header)) {
      if (header.type == kEndHeader) return Fail(ReaderStatus::endOfArchive);
      if (header.type == kFileHeader) return TakeFile(header, out);
    }
    return false;
  }

 private:
  bool Fail(ReaderStatus status) {
    status_ = status;
    return false;
  }

  // Reads the header at the position into header_ and moves the position past it and its data
  // area. False at the end of the file or damage.
  bool ReadBlock(Header5& header) {
    size_t n = input_.ReadAt(position_, prefix_, kCrcSize + kMaxVintBytes);
    if (n == 0) return Fail(ReaderStatus::endOfArchive);
    FieldCursor prefix(prefix_.data(), n);
    uint32_t crc = 0;
    uint64_t size = 0;
    if (!prefix.U32(crc) || !prefix.Vint(size)) return Fail(ReaderStatus::damaged);
    int64_t at = Advance(position_, prefix.position());
    // A header must hold its type and flags and lie inside the file.
    if (size < 2 || size > kMaxHeaderSize || at > input_.Size() ||
        size > static_cast<uint64_t>(input_.Size() - at)) {
      return Fail(ReaderStatus::damaged);
    }
    if (input_.ReadAt(at, header_, size) < size) return Fail(ReaderStatus::damaged);
    FieldCursor body(header_.data(), header_.size());
    uint64_t flags = 0, extraSize = 0, dataSize = 0;
    if (!body.Vint(header.type) || !body.Vint(flags)) return Fail(ReaderStatus::damaged);
    if ((flags & kHasExtra) && !body.Vint(extraSize)) return Fail(ReaderStatus::damaged);
    if ((flags & kHasData) && !body.Vint(dataSize)) return Fail(ReaderStatus::damaged);
    if (extraSize > body.remaining() || !body.Split(body.remaining() - extraSize, header.fields) ||
        !body.Split(extraSize, header.extra)) {
      return Fail(ReaderStatus::damaged);
    }
    position_ = Advance(Advance(at, size), dataSize);
    return true;
  }

  // The member of a file header.
  bool TakeFile(Header5& header, MemberRecord& out) {
    FieldCursor& f = header.fields;
    uint64_t fileFlags = 0, size = 0, unused = 0, nameLength = 0;
    uint32_t mtime = 0, crc = 0;
    std::string name;
    bool whole = f.Vint(fileFlags) && f.Vint(size) && f.Vint(unused) &&
                 (!(fileFlags & kFileHasTime) || f.U32(mtime)) &&
                 (!(fileFlags & kFileHasCrc) || f.U32(crc)) && f.Vint(unused) && f.Vint(unused) &&
                 f.Vint(nameLength) && f.Text(nameLength, name);
    if (!whole) return Fail(ReaderStatus::damaged);
    int64_t seconds = mtime;
    bool timed = (fileFlags & kFileHasTime) != 0;
    if (!ExtraTime(header.extra, timed, seconds)) return Fail(ReaderStatus::damaged);
    out.size = (fileFlags & kSizeUnknown) ? 0 : SizeField(size);
    if (!details_) return true;
    out.name = RarMemberName(name, true);
    out.time =
        timed ? platform::PackDosTime(seconds) : platform::PackDosFields(1980, 1, 1, 0, 0, 0);
    return true;
  }

  // Takes the modification time of the extra area's time record, when it has one, into
  // `seconds` (Unix time). False when a record does not fit the area.
  static bool ExtraTime(FieldCursor& extra, bool& timed, int64_t& seconds) {
    while (extra.remaining() > 0) {
      uint64_t size = 0, type = 0, flags = 0;
      FieldCursor record(nullptr, 0);
      if (!extra.Vint(size) || !extra.Split(size, record) || !record.Vint(type)) return false;
      if (type != kTimeRecord) continue;
      if (!record.Vint(flags)) return false;
      if (!(flags & kTimeHasMtime)) continue;
      if (flags & kTimeIsUnix) {
        uint32_t unixSeconds = 0;
        if (!record.U32(unixSeconds)) return false;
        seconds = unixSeconds;
      } else {
        uint64_t ticks = 0;
        if (!record.U64(ticks)) return false;
        seconds = static_cast<int64_t>(ticks / kWindowsTicksPerSecond) - kWindowsEpochOffset;
      }
      timed = true;
    }
    return true;
  }

  ArchiveInput& input_;
  bool details_;
  std::vector<uint8_t> prefix_;
  std::vector<uint8_t> header_;
  int64_t position_ = kSignature5Size;
  ReaderStatus status_ = ReaderStatus::ok;
};

constexpr char kEncryptedMessage[] = "Encrypted archive, no members listed";

ReaderStatus ListRar4(ArchivePass& pass) {
  Rar4Walker walker(pass.input(), !pass.countMode());
  bool encrypted = false;
  if (!walker.ReadArchiveHeader(encrypted)) return walker.status();
  if (encrypted) {
    pass.Message(kEncryptedMessage);
    return ReaderStatus::endOfArchive;
  }
  RunReadingLoop(pass, walker);
  return walker.status();
}

ReaderStatus ListRar5(ArchivePass& pass) {
  Rar5Walker walker(pass.input(), !pass.countMode());
  if (walker.HeadersEncrypted()) {
    pass.Message(kEncryptedMessage);
    return ReaderStatus::endOfArchive;
  }
  RunReadingLoop(pass, walker);
  return walker.status();
}

}  // namespace

std::string RarMemberName(const std::string& stored, bool utf8) {
  size_t end = stored.find_last_not_of("\\/");
  if (end == std::string::npos) return {};
  size_t start = stored.find_last_of("\\/", end);
  start = start == std::string::npos ? 0 : start + 1;
  std::string name = stored.substr(start, end + 1 - start);
  // Plain ASCII, by far the most common name, reads the same in both.
  auto ascii = [](char c) { return c >= 0x20 && c < 0x7F; };
  if (utf8 && !std::all_of(name.begin(), name.end(), ascii)) name = platform::Utf8ToCp437(name);
  if (name.size() > kMaxName) name.resize(kMaxName);
  return name;
}

ReaderStatus ListRar(ArchivePass& pass) {
  std::vector<uint8_t> start;
  pass.input().ReadAt(0, start, kSignature5Size);
  if (StartsWith(start, kSignature5, kSignature5Size)) return ListRar5(pass);
  if (StartsWith(start, kMarker4, kMarker4Size)) return ListRar4(pass);
  return ReaderStatus::damaged;
}

}  // namespace vls::inspect
