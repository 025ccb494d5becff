#include "inspect/arj.h"

#include <algorithm>
#include <vector>

#include "inspect/dos_time.h"
#include "util/bytes.h"

namespace vls::inspect {

// ARJ header: an id and the basic header's size, the basic header, its CRC, then a chain of
// extended headers ended by a size of 0, then the member's data:
//
//   0        2        4       5 ... 10    11    12          16       20         4+f
//   +--------+--------+-------+-----+-----+-----+-----------+--------+----------+------+---
//   | 0xEA60 | size b | first | ... | typ | ... | date+time | packed | unpacked | name | ...
//   +--------+--------+-------+-----+-----+-----+-----------+--------+----------+------+---
//   4+b: | crc (4) | ext size e (2) | e bytes | crc (4) | ext size | ... | 0 |
//
// The first header is the archive's main header (type 2); it has no data after it, and its
// packed-size field holds a time, so it must not be stepped over by that field. Archives made
// on Unix (host 2 at offset 7) keep Unix times, not DOS times, in their date and time field.
namespace {

constexpr size_t kId = 0;
constexpr size_t kBasicSize = 2;
constexpr size_t kFixedSize = 4;
constexpr size_t kFirstHeaderSize = 4;
constexpr size_t kHostOs = 7;
constexpr size_t kFileType = 10;
constexpr size_t kDateTime = 12;
constexpr size_t kPackedSize = 16;
constexpr size_t kUnpackedSize = 20;
constexpr size_t kCrcSize = 4;
constexpr size_t kExtSizeSize = 2;
constexpr size_t kMaxName = 40;
constexpr size_t kMaxStoredName = 255;  // what /LFN shows of the name as stored, path included
// The format's own limit on a basic header.
constexpr size_t kMaxBasicSize = 2600;

constexpr uint16_t kArjId = 0xEA60;
constexpr uint8_t kTypeBinary = 0;
constexpr uint8_t kTypeText = 1;
constexpr uint8_t kTypeMain = 2;
constexpr uint8_t kHostUnix = 2;

class ArjWalker : public HeaderWalker {
 public:
  explicit ArjWalker(ArchiveInput& input) : input_(input) {}
  ReaderStatus status() const { return status_; }

  bool ReadHeader(MemberRecord& out) override {
    out = MemberRecord{};
    status_ = ReaderStatus::ok;
    size_t n = input_.ReadAt(position_, header_, kFixedSize);
    ByteView fixed(header_.data(), n);
    if (n < kFixedSize || fixed.U16(kId) != kArjId) return Fail(ReaderStatus::damaged);
    size_t basicSize = fixed.U16(kBasicSize);
    if (basicSize == 0) return Fail(ReaderStatus::endOfArchive);
    if (basicSize > kMaxBasicSize) return Fail(ReaderStatus::damaged);
    int64_t at = Advance(position_, kFixedSize);
    if (input_.ReadAt(at, header_, basicSize) < basicSize) return Fail(ReaderStatus::damaged);
    TakeFields(ByteView(header_.data(), header_.size()), out);
    at = Advance(at, basicSize + kCrcSize);
    if (!SkipExtendedHeaders(at)) return Fail(ReaderStatus::damaged);
    if (type_ != kTypeMain) at = Advance(at, packed_);
    position_ = at;
    return true;
  }

 private:
  bool Fail(ReaderStatus status) {
    status_ = status;
    return false;
  }

  // The fields of the basic header, offsets counted from its start (4 bytes into the record).
  void TakeFields(const ByteView& basic, MemberRecord& out) {
    constexpr size_t kBase = kFixedSize;
    type_ = basic.U8(kFileType - kBase);
    packed_ = basic.U32(kPackedSize - kBase);
    out.isMember = type_ == kTypeBinary || type_ == kTypeText;
    uint32_t stamp = basic.U32(kDateTime - kBase);
    out.time = basic.U8(kHostOs - kBase) == kHostUnix ? UnixToLocalDosTime(stamp) : stamp;
    out.size = basic.U32(kUnpackedSize - kBase);
    size_t nameAt = basic.U8(kFirstHeaderSize - kBase);
    out.stored = ZeroEndedText(basic.Text(nameAt, basic.size())).substr(0, kMaxStoredName);
    out.name = out.stored.substr(0, kMaxName);
  }

  // Steps `at` over the chain of extended headers and the size word that ends it.
  bool SkipExtendedHeaders(int64_t& at) {
    uint8_t word[kExtSizeSize];
    while (true) {
      if (input_.ReadAt(at, word, kExtSizeSize) < kExtSizeSize) return false;
      at = Advance(at, kExtSizeSize);
      uint16_t size = le16(word);
      if (size == 0) return true;
      at = Advance(at, uint64_t{size} + kCrcSize);
    }
  }

  ArchiveInput& input_;
  std::vector<uint8_t> header_;
  int64_t position_ = 0;
  uint8_t type_ = 0;
  uint32_t packed_ = 0;
  ReaderStatus status_ = ReaderStatus::ok;
};

}  // namespace

ReaderStatus ListArj(ArchivePass& pass) {
  ArjWalker walker(pass.input());
  RunReadingLoop(pass, walker);
  return walker.status();
}

}  // namespace vls::inspect
