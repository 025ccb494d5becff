#include "inspect/md.h"

#include <algorithm>
#include <vector>

#include "util/bytes.h"

namespace vls::inspect {

// MD header, 122 bytes before each member's data:
//
//   0        4    6        8 ... 25       29       33   35     37     39   41     42
//   +--------+----+--------+-----+--------+--------+----+------+------+----+------+------+---
//   | "MDmd" | .. | hdrlen | ... | unpack | packed | .. | time | date | .. | nlen | name | ...
//   +--------+----+--------+-----+--------+--------+----+------+------+----+------+------+---
//
// The next header follows at position + header length + packed size; the archive simply ends
// after the last member's data.
namespace {

constexpr size_t kSignature = 0;
constexpr size_t kHeaderLength = 6;
constexpr size_t kUnpackedSize = 25;
constexpr size_t kPackedSize = 29;
constexpr size_t kTime = 35;
constexpr size_t kDate = 37;
constexpr size_t kNameLength = 41;
constexpr size_t kName = 42;
constexpr size_t kMaxName = 12;
constexpr size_t kHeaderSize = 122;

class MdWalker : public HeaderWalker {
 public:
  explicit MdWalker(ArchiveInput& input) : input_(input) {}
  ReaderStatus status() const { return status_; }

  bool ReadHeader(MemberRecord& out) override {
    out = MemberRecord{};
    size_t n = input_.ReadAt(position_, header_, kHeaderSize);
    ByteView view(header_.data(), n);
    if (n < kHeaderSize) {
      status_ = ReaderStatus::endOfArchive;
      return false;
    }
    uint64_t step = uint64_t{view.U16(kHeaderLength)} + view.U32(kPackedSize);
    // A header that does not move on would be read again and again.
    if (view.Text(kSignature, 4) != "MDmd" || step == 0) {
      status_ = ReaderStatus::damaged;
      return false;
    }
    position_ = Advance(position_, step);
    size_t nameLength = std::min<size_t>(view.U8(kNameLength), kMaxName);
    out.name = view.Text(kName, nameLength);
    out.size = view.U32(kUnpackedSize);
    out.time = (uint32_t{view.U16(kDate)} << 16) | view.U16(kTime);
    return true;
  }

 private:
  ArchiveInput& input_;
  std::vector<uint8_t> header_;
  int64_t position_ = 0;
  ReaderStatus status_ = ReaderStatus::ok;
};

}  // namespace

ReaderStatus ListMd(ArchivePass& pass) {
  MdWalker walker(pass.input());
  RunReadingLoop(pass, walker);
  return walker.status();
}

}  // namespace vls::inspect
