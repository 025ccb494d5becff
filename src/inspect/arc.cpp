#include "inspect/arc.h"

#include <vector>

#include "util/bytes.h"

namespace vls::inspect {

// ARC family header, one before each member's data:
//
//   0      1      2                 15          19     21     23     25          29
//   +------+------+-----------------+-----------+------+------+------+-----------+
//   | 0x1A | type | name, 0-ended   | packed    | date | time | crc  | unpacked  |
//   +------+------+-----------------+-----------+------+------+------+-----------+
//
// Type 0 ends the archive (the header is then only 2 bytes), type 1 is the old short header
// without the unpacked size (25 bytes), 2 to 19 are members, 30 opens a subdirectory and 31
// closes it (2 bytes); other types are records that are stepped over.
namespace {

constexpr size_t kMarker = 0;
constexpr size_t kType = 1;
constexpr size_t kName = 2;
constexpr size_t kNameLength = 13;
constexpr size_t kPackedSize = 15;
constexpr size_t kDate = 19;
constexpr size_t kTime = 21;
constexpr size_t kUnpackedSize = 25;
constexpr size_t kHeaderSize = 29;
constexpr size_t kShortHeaderSize = 25;
constexpr size_t kEndOfDirSize = 2;

constexpr uint8_t kArcMarker = 0x1A;
constexpr uint8_t kTypeEnd = 0;
constexpr uint8_t kTypeShort = 1;
constexpr uint8_t kLastMemberType = 19;
constexpr uint8_t kTypeDirStart = 30;
constexpr uint8_t kTypeDirEnd = 31;
constexpr int kMaxDepth = 20;

class ArcWalker : public HeaderWalker {
 public:
  explicit ArcWalker(ArchiveInput& input) : input_(input) {}
  ReaderStatus status() const { return status_; }

  bool ReadHeader(MemberRecord& out) override {
    out = MemberRecord{};
    out.isMember = false;
    status_ = ReaderStatus::ok;
    size_t n = input_.ReadAt(position_, header_, kHeaderSize);
    ByteView view(header_.data(), n);
    if (n < 2 || view.U8(kMarker) != kArcMarker) {
      status_ = ReaderStatus::damaged;
      return false;
    }
    uint8_t type = view.U8(kType);
    if (type == kTypeEnd) {
      status_ = ReaderStatus::endOfArchive;
    } else if (type <= kLastMemberType) {
      ReadMember(view, type, out);
    } else if (type == kTypeDirStart) {
      OpenSubdirectory(n);
    } else if (type == kTypeDirEnd) {
      if (depth_ > 0) --depth_;
      position_ = Advance(position_, kEndOfDirSize);
    } else if (n < kHeaderSize) {
      status_ = ReaderStatus::damaged;
    } else {
      position_ = Advance(position_, kHeaderSize + uint64_t{view.U32(kPackedSize)});
    }
    return status_ == ReaderStatus::ok;
  }

 private:
  // A member header; the short form has no unpacked size and takes its packed size instead.
  void ReadMember(const ByteView& view, uint8_t type, MemberRecord& out) {
    bool isShort = type == kTypeShort;
    size_t length = isShort ? kShortHeaderSize : kHeaderSize;
    if (view.size() < length) {
      status_ = ReaderStatus::damaged;
      return;
    }
    uint32_t packed = view.U32(kPackedSize);
    position_ = Advance(position_, length + uint64_t{packed});
    out.isMember = true;
    out.name = view.Text(kName, kNameLength);
    size_t end = out.name.find('\0');
    out.name = end == std::string::npos ? std::string() : out.name.substr(0, end);
    out.size = isShort ? packed : view.U32(kUnpackedSize);
    out.time = (uint32_t{view.U16(kDate)} << 16) | view.U16(kTime);
  }

  void OpenSubdirectory(size_t n) {
    if (n < kHeaderSize) {
      status_ = ReaderStatus::damaged;
    } else if (depth_ == kMaxDepth) {
      status_ = ReaderStatus::tooDeep;
    } else {
      ++depth_;
      position_ = Advance(position_, kHeaderSize);
    }
  }

  ArchiveInput& input_;
  std::vector<uint8_t> header_;
  int64_t position_ = 0;
  int depth_ = 0;
  ReaderStatus status_ = ReaderStatus::ok;
};

}  // namespace

ReaderStatus ListArcFamily(ArchivePass& pass) {
  ArcWalker walker(pass.input());
  RunReadingLoop(pass, walker);
  return walker.status();
}

}  // namespace vls::inspect
