#include "inspect/zoo.h"

#include <vector>

#include "util/bytes.h"

namespace vls::inspect {

// ZOO archive header at the start of the file, and the directory entries it chains to:
//
//   archive header (34 bytes)        0            20      24
//                                    +------------+-------+-------------+----
//                                    | text       | tag   | first entry | ...
//                                    +------------+-------+-------------+----
//   directory entry (56 bytes)
//     0     4      6      10     14     16     18    20         24 ... 30    31 ... 38
//     +-----+------+------+------+------+------+-----+----------+-----+-----+-----+------+
//     | tag | type | next | data | date | time | crc | unpacked | ... | del | ... | name |
//     +-----+------+------+------+------+------+-----+----------+-----+-----+-----+------+
//
// The links are absolute file offsets; an entry whose next link is 0 ends the chain and is not
// a member.
namespace {

constexpr size_t kArchiveHeaderSize = 34;
constexpr size_t kArchiveTag = 20;
constexpr size_t kFirstEntry = 24;

constexpr size_t kEntrySize = 56;
constexpr size_t kEntryTag = 0;
constexpr size_t kNextEntry = 6;
constexpr size_t kDate = 14;
constexpr size_t kTime = 16;
constexpr size_t kUnpackedSize = 20;
constexpr size_t kName = 38;
constexpr size_t kNameLength = 13;

constexpr uint32_t kZooTag = 0xFDC4A7DC;

class ZooWalker : public HeaderWalker {
 public:
  explicit ZooWalker(ArchiveInput& input) : input_(input) {}
  ReaderStatus status() const { return status_; }

  // Reads the archive header; false when the file is no ZOO archive.
  bool ReadArchiveHeader() {
    size_t n = input_.ReadAt(0, record_, kArchiveHeaderSize);
    ByteView view(record_.data(), n);
    if (n < kArchiveHeaderSize || view.U32(kArchiveTag) != kZooTag) {
      status_ = ReaderStatus::damaged;
      return false;
    }
    position_ = view.U32(kFirstEntry);
    return true;
  }

  bool ReadHeader(MemberRecord& out) override {
    out = MemberRecord{};
    size_t n = input_.ReadAt(position_, record_, kEntrySize);
    ByteView view(record_.data(), n);
    if (n < kEntrySize || view.U32(kEntryTag) != kZooTag) {
      status_ = ReaderStatus::damaged;
      return false;
    }
    int64_t next = view.U32(kNextEntry);
    if (next == 0) {
      status_ = ReaderStatus::endOfArchive;
      return false;
    }
    // A link that does not lead past this entry would walk the same entries for ever.
    if (next < Advance(position_, kEntrySize)) {
      status_ = ReaderStatus::damaged;
      return false;
    }
    position_ = next;
    out.name = ZeroEndedText(view.Text(kName, kNameLength));
    out.size = view.U32(kUnpackedSize);
    out.time = (uint32_t{view.U16(kDate)} << 16) | view.U16(kTime);
    return true;
  }

 private:
  ArchiveInput& input_;
  std::vector<uint8_t> record_;
  int64_t position_ = 0;
  ReaderStatus status_ = ReaderStatus::ok;
};

}  // namespace

ReaderStatus ListZoo(ArchivePass& pass) {
  ZooWalker walker(pass.input());
  if (walker.ReadArchiveHeader()) RunReadingLoop(pass, walker);
  return walker.status();
}

}  // namespace vls::inspect
