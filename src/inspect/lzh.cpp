#include "inspect/lzh.h"

#include <vector>

#include "inspect/dos_time.h"
#include "util/bytes.h"

namespace vls::inspect {

// LZH header of levels 0 and 1, one before each member's data; the archive ends with a 0 byte:
//
//   0      1      2          7          11         15     17     19     20      21     22
//   +------+------+----------+----------+----------+------+------+------+-------+------+------
//   | size | sum  | "-lh5-"  | packed   | unpacked | time | date | attr | level | nlen | name
//   +------+------+----------+----------+----------+------+------+------+-------+------+------
//
// `size` counts the header bytes after the first two; the next header follows at
// 2 + size + packed (in level 1 the packed size also covers the extended headers).
//
// Level 2 (byte 20 is 2) keeps a 16-bit size of the whole header at 0 and a Unix time at 15;
// the name lives in extended headers after byte 24:
//
//   0          2          7          11         15          19     20      21    23   24
//   +----------+----------+----------+----------+-----------+------+-------+-----+----+--------+
//   | hdr size | "-lh5-"  | packed   | unpacked | unix time | attr | level | crc | os | next   |
//   +----------+----------+----------+----------+-----------+------+-------+-----+----+--------+
//   extended header: | type | data ... | size of the next one (2) |, the size counting all three.
namespace {

constexpr size_t kHeaderSize = 0;
constexpr size_t kMethod = 2;
constexpr size_t kPackedSize = 7;
constexpr size_t kUnpackedSize = 11;
constexpr size_t kTime = 15;
constexpr size_t kDate = 17;
constexpr size_t kLevel = 20;
constexpr size_t kNameLength = 21;
constexpr size_t kFixedSize = 22;
constexpr size_t kMinHeaderSize = 20;

constexpr size_t kUnixTime = 15;
constexpr size_t kFirstExtendedSize = 24;
constexpr size_t kLevel2MinSize = 26;
constexpr uint8_t kLevel2 = 2;
constexpr uint8_t kExtFileName = 1;
constexpr uint8_t kExtDirectory = 2;
constexpr uint8_t kDirSeparator = 0xFF;
// An extended header holds at least its type byte and the size of the next one.
constexpr size_t kMinExtendedSize = 3;

class LzhWalker : public HeaderWalker {
 public:
  explicit LzhWalker(ArchiveInput& input) : input_(input) {}
  ReaderStatus status() const { return status_; }

  bool ReadHeader(MemberRecord& out) override {
    out = MemberRecord{};
    out.isMember = false;
    status_ = ReaderStatus::ok;
    size_t n = input_.ReadAt(position_, header_, kFixedSize);
    ByteView view(header_.data(), n);
    if (n != kFixedSize) {
      bool endMark = n >= 1 && view.U8(0) == 0;
      status_ = endMark ? ReaderStatus::endOfArchive : ReaderStatus::damaged;
    } else if (view.U8(kMethod) != '-') {
      status_ = ReaderStatus::damaged;
    } else if (view.U8(kLevel) == kLevel2) {
      ReadLevel2(view, out);
    } else if (view.U8(kHeaderSize) < kMinHeaderSize) {
      status_ = ReaderStatus::damaged;
    } else {
      ReadLevel0(view, out);
    }
    return status_ == ReaderStatus::ok;
  }

 private:
  void ReadLevel0(const ByteView& view, MemberRecord& out) {
    std::vector<uint8_t> name;
    input_.ReadAt(Advance(position_, kFixedSize), name, view.U8(kNameLength));
    out.stored = std::string(name.begin(), name.end());
    out.name = ShortMemberName(out.stored);
    out.size = view.U32(kUnpackedSize);
    out.time = (uint32_t{view.U16(kDate)} << 16) | view.U16(kTime);
    out.isMember = true;
    position_ = Advance(position_, 2 + uint64_t{view.U8(kHeaderSize)} + view.U32(kPackedSize));
  }

  void ReadLevel2(const ByteView& fixed, MemberRecord& out) {
    size_t total = fixed.U16(kHeaderSize);
    if (total < kLevel2MinSize || input_.ReadAt(position_, header_, total) != total) {
      status_ = ReaderStatus::damaged;
      return;
    }
    ByteView view(header_.data(), header_.size());
    out.stored = Level2Name(view);
    out.name = ShortMemberName(out.stored);
    out.size = view.U32(kUnpackedSize);
    out.time = UnixToLocalDosTime(view.U32(kUnixTime));
    out.isMember = true;
    position_ = Advance(position_, total + uint64_t{view.U32(kPackedSize)});
  }

  // The directory and file name from the extended headers, the directory's 0xFF separators
  // turned into backslashes.
  static std::string Level2Name(const ByteView& view) {
    std::string directory;
    std::string file;
    size_t at = kFirstExtendedSize;
    size_t size = view.U16(at);
    at += 2;
    while (size >= kMinExtendedSize && view.Has(at, size)) {
      uint8_t type = view.U8(at);
      std::string data = view.Text(at + 1, size - kMinExtendedSize);
      if (type == kExtFileName) file = data;
      if (type == kExtDirectory) directory = data;
      at += size;
      size = view.U16(at - 2);
    }
    for (char& c : directory) {
      if (static_cast<uint8_t>(c) == kDirSeparator) c = '\\';
    }
    if (!directory.empty() && directory.back() != '\\') directory += '\\';
    return directory + file;
  }

  ArchiveInput& input_;
  std::vector<uint8_t> header_;
  int64_t position_ = 0;
  ReaderStatus status_ = ReaderStatus::ok;
};

}  // namespace

ReaderStatus ListLzhFamily(ArchivePass& pass) {
  LzhWalker walker(pass.input());
  RunReadingLoop(pass, walker);
  return walker.status();
}

}  // namespace vls::inspect
