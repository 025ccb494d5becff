#include "lzss_pack.h"

#include <algorithm>

namespace vls::tools {
namespace {

constexpr int kRing = 4096;
constexpr int kLongest = 18;
constexpr int kThreshold = 2;
constexpr size_t kStart = kRing - kLongest;  // where the reader writes its first byte

// Collects items eight to a flag byte: a set bit is a literal, a clear bit a reference.
class ItemWriter {
 public:
  void Literal(uint8_t c) {
    Flag(true);
    out_.push_back(c);
  }
  void Reference(int position, int length) {
    Flag(false);
    out_.push_back(static_cast<uint8_t>(position & 0xFF));
    out_.push_back(static_cast<uint8_t>(((position >> 4) & 0xF0) | (length - kThreshold - 1)));
  }
  std::vector<uint8_t> Take() { return std::move(out_); }

 private:
  void Flag(bool literal) {
    if (bit_ == 8) {
      flagAt_ = out_.size();
      out_.push_back(0);
      bit_ = 0;
    }
    if (literal) out_[flagAt_] |= static_cast<uint8_t>(1u << bit_);
    ++bit_;
  }

  std::vector<uint8_t> out_;
  size_t flagAt_ = 0;
  int bit_ = 8;
};

}  // namespace

std::vector<uint8_t> PackLzss(const std::vector<uint8_t>& plain) {
  // The reader's ring as one stream: the blanks it starts with, then the text. A byte of the
  // stream at index i sits at ring position i mod 4096 until 4096 later bytes overwrite it, so a
  // match may start anywhere in the last 4096 - 18 bytes before the current one (the classic
  // window) and may run on into the bytes it produces itself.
  std::vector<uint8_t> stream(kStart, ' ');
  stream.insert(stream.end(), plain.begin(), plain.end());
  ItemWriter items;
  for (size_t p = kStart; p < stream.size();) {
    size_t longest = std::min<size_t>(kLongest, stream.size() - p);
    size_t bestLength = 0;
    size_t bestFrom = 0;
    size_t lowest = p > kStart ? p - kStart : 0;
    for (size_t q = p; q-- > lowest && bestLength < longest;) {
      size_t n = 0;
      while (n < longest && stream[q + n] == stream[p + n]) ++n;
      if (n > bestLength) {
        bestLength = n;
        bestFrom = q;
      }
    }
    if (bestLength > static_cast<size_t>(kThreshold)) {
      items.Reference(static_cast<int>(bestFrom % kRing), static_cast<int>(bestLength));
      p += bestLength;
    } else {
      items.Literal(stream[p]);
      ++p;
    }
  }
  return items.Take();
}

}  // namespace vls::tools
