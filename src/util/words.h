#pragma once
// Short texts looked at eight bytes at a time: the names of a directory are the hot path of
// a listing, and a byte-by-byte loop or a copy of a length that varies (a call) per name
// shows in every run.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vls {

constexpr uint64_t kEveryByte = 0x0101010101010101ull;
constexpr uint64_t kTopBits = 0x8080808080808080ull;

// The top bit of every byte of `v` that equals `c`, and no other bit.
inline uint64_t EqualBytes(uint64_t v, unsigned char c) {
  constexpr uint64_t kLow7 = ~kTopBits;
  uint64_t x = v ^ (kEveryByte * c);
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// Not 0 when a byte of `v` is outside printable ASCII (0x20 to 0x7E). A byte below 0x20
// borrows when 0x20 is taken from it; one of 0x7F or more carries into its top bit when 1 is
// added, or has it set already.
inline uint64_t OutsidePrintable(uint64_t v) {
  return (((v - 0x20 * kEveryByte) & ~v) | ((v + kEveryByte) | v)) & kTopBits;
}

// Copies the `n` bytes (at most 16) at `from` to `to` in pieces of a fixed size that may
// overlap, which the compiler makes moves.
inline void CopyShort(void* to, const void* from, size_t n) {
  auto* t = static_cast<unsigned char*>(to);
  const auto* f = static_cast<const unsigned char*>(from);
  if (n >= 8) {
    std::memcpy(t, f, 8);
    std::memcpy(t + n - 8, f + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(t, f, 4);
    std::memcpy(t + n - 4, f + n - 4, 4);
  } else if (n > 0) {
    // One to three bytes: the first, the middle one and the last cover them, with no loop
    // that the compiler would turn back into a call.
    t[0] = f[0];
    t[n / 2] = f[n / 2];
    t[n - 1] = f[n - 1];
  }
}

}  // namespace vls
