#include "inspect/descriptions_norton.h"

#include "util/bytes.h"
#include "util/text.h"

namespace vls::inspect {
namespace {

// File header, 137 bytes, then records to the end of the file:
//
//    0        4     5         7                     137
//   +--------+-----+---------+------- ... ---------+----------+----------+ ...
//   | "PNCI" |     | count   |                     | record 0 | record 1 |
//   +--------+-----+---------+------- ... ---------+----------+----------+ ...
//
// Record, 77 bytes:
//
//    0                 12                                 77
//   +-----------------+----------------------------------+
//   | name, 0-ended   | description, 0-ended             |
//   +-----------------+----------------------------------+
constexpr size_t kHeaderSize = 137;
constexpr size_t kCountOffset = 5;
constexpr size_t kRecordSize = 77;
constexpr size_t kNameOffset = 0;
constexpr size_t kNameLength = 12;
constexpr size_t kDescriptionOffset = 12;
constexpr size_t kCommentLimit = 40;
const std::string kSignature = "PNCI";

// The bytes from `offset` up to the first 0 byte, at most `limit` of them, and never beyond
// the end of `view`: a record cut short by the end of the file gives only what is there.
std::string ZeroEnded(const ByteView& view, size_t offset, size_t limit) {
  std::string text = view.Text(offset, limit);
  size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return text;
}

}  // namespace

DescriptionLoad NortonTable::Load(platform::File& file) {
  Free();
  std::string header(kHeaderSize, '\0');
  if (file.ReadAt(0, header.data(), kHeaderSize) != static_cast<int64_t>(kHeaderSize))
    return DescriptionLoad::absent;
  if (header.compare(0, kSignature.size(), kSignature) != 0) return DescriptionLoad::absent;
  int64_t size = file.Size() - static_cast<int64_t>(kHeaderSize);
  if (size < 0 || size > kMaxRecordBytes) return DescriptionLoad::absent;
  std::string records(static_cast<size_t>(size), '\0');
  if (file.ReadAt(kHeaderSize, records.data(), records.size()) != size)
    return DescriptionLoad::absent;
  records_ = std::move(records);
  loaded_ = true;
  return DescriptionLoad::loaded;
}

void NortonTable::Free() {
  records_.clear();
  loaded_ = false;
}

std::string NortonTable::Description(const std::string& name) const {
  ByteView block(reinterpret_cast<const uint8_t*>(records_.data()), records_.size());
  std::string wanted = UpperText(name);
  for (size_t k = 0; k < block.size(); k += kRecordSize) {
    ByteView record = block.Sub(k, kRecordSize);
    if (UpperText(ZeroEnded(record, kNameOffset, kNameLength)) != wanted) continue;
    return " " + ZeroEnded(record, kDescriptionOffset, kCommentLimit);
  }
  return {};
}

std::string NortonCountComment(platform::File& file) {
  uint8_t header[kCountOffset + 2];
  if (file.ReadAt(0, header, kCountOffset) != static_cast<int64_t>(kCountOffset)) return {};
  if (kSignature.compare(0, kSignature.size(), reinterpret_cast<const char*>(header),
                         kSignature.size()) != 0)
    return {};
  if (file.ReadAt(kCountOffset, header + kCountOffset, 2) != 2) return {};
  uint16_t count = le16(header + kCountOffset);
  return " Contains " + (count == 0 ? std::string("no") : DecimalText(count)) +
         " file descriptions";
}

}  // namespace vls::inspect
