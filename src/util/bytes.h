#pragma once
// Little-endian field access over bounds-checked byte views. Every multi-byte field of an
// archive, picture, program or disk structure is read through these helpers.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vls {

inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t le64(const uint8_t* p) {
  return static_cast<uint64_t>(le32(p)) | (static_cast<uint64_t>(le32(p + 4)) << 32);
}

// A window on bytes that somebody else owns. Reads outside the window give 0 and clear ok(),
// so a parser can read a whole header and check once that every field was really there.
class ByteView {
 public:
  ByteView() = default;
  ByteView(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t size() const { return size_; }
  const uint8_t* data() const { return data_; }
  bool Has(size_t offset, size_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }
  bool ok() const { return ok_; }

  uint8_t U8(size_t offset) const { return Has(offset, 1) ? data_[offset] : Fail(); }
  uint16_t U16(size_t offset) const { return Has(offset, 2) ? le16(data_ + offset) : Fail(); }
  uint32_t U32(size_t offset) const { return Has(offset, 4) ? le32(data_ + offset) : Fail(); }
  uint64_t U64(size_t offset) const { return Has(offset, 8) ? le64(data_ + offset) : Fail(); }
  // The bytes [offset, offset + length), cut at the end of the view.
  std::string Text(size_t offset, size_t length) const {
    if (offset >= size_) return {};
    size_t n = length < size_ - offset ? length : size_ - offset;
    return std::string(reinterpret_cast<const char*>(data_ + offset), n);
  }
  ByteView Sub(size_t offset, size_t length) const {
    if (offset >= size_) return ByteView(data_ + size_, 0);
    return ByteView(data_ + offset, length < size_ - offset ? length : size_ - offset);
  }

 private:
  uint8_t Fail() const {
    ok_ = false;
    return 0;
  }
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  mutable bool ok_ = true;
};

}  // namespace vls
