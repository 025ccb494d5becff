/*
 * Serves small reads from one window of the file, which Refill moves to the requested offset when
 * it does not hold the whole range. ReadAt copies out of the window and Peek returns a view into
 * it; requests at least as large as the window bypass it. A failed file read leaves as an
 * exception, while the end of the file just shortens the result.
 */
#include "inspect/archive_input.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vls::inspect {

// `window_` is sized from `size_`, so `size_` must stay declared before it. A negative size
// becomes 0, and then every read delivers nothing.
ArchiveInput::ArchiveInput(platform::File& file)
    : file_(file),
      size_(std::max<int64_t>(file.Size(), 0)),
      window_(static_cast<size_t>(std::min<int64_t>(size_, kWindowSize))) {}

size_t ArchiveInput::ReadFile(int64_t offset, void* buffer, size_t length) {
  int64_t n = file_.ReadAt(offset, buffer, length);
  if (n < 0) throw ArchiveReadError();
  return static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(length)));
}

void ArchiveInput::Refill(int64_t offset, size_t length) {
  // Reads that follow on from the window are a sequential walk and get the whole window.
  bool follows = windowLength_ > 0 && offset >= windowStart_ &&
                 static_cast<uint64_t>(offset - windowStart_) < 2 * uint64_t{windowLength_};
  // With 512 bytes loaded at 0, a read at 1000 follows on and fills the window; one at 1024 counts
  // as a hop.
  size_t wanted = follows ? window_.size() : std::min(window_.size(), std::max(length, kHopSize));
  windowStart_ = offset;
  // Emptied before the read, so that a throw cannot leave old bytes passing for those at the new
  // offset.
  windowLength_ = 0;
  windowLength_ = ReadFile(offset, window_.data(), wanted);
}

size_t ArchiveInput::ReadAt(int64_t offset, void* buffer, size_t length) {
  if (offset < 0 || offset >= size_ || length == 0) return 0;
  // A read as large as the window gains nothing from it.
  if (length >= window_.size()) return ReadFile(offset, buffer, length);
  bool inside = offset >= windowStart_ &&
                static_cast<uint64_t>(offset - windowStart_) + length <= windowLength_;
  if (!inside) Refill(offset, length);
  size_t from = static_cast<size_t>(offset - windowStart_);
  size_t n = std::min(length, windowLength_ - std::min(from, windowLength_));
  if (n > 0) std::memcpy(buffer, window_.data() + from, n);
  return n;
}

ByteView ArchiveInput::Peek(int64_t offset, size_t length) {
  if (offset < 0 || offset >= size_ || length == 0) return {};
  if (length >= window_.size()) {
    ReadAt(offset, large_, length);
    return ByteView(large_.data(), large_.size());
  }
  bool inside = offset >= windowStart_ &&
                static_cast<uint64_t>(offset - windowStart_) + length <= windowLength_;
  if (!inside) Refill(offset, length);
  size_t from = static_cast<size_t>(offset - windowStart_);
  size_t n = std::min(length, windowLength_ - std::min(from, windowLength_));
  return ByteView(window_.data() + std::min(from, windowLength_), n);
}

size_t ArchiveInput::ReadAt(int64_t offset, std::vector<uint8_t>& out, size_t length) {
  out.resize(length);
  size_t n = ReadAt(offset, out.data(), length);
  out.resize(n);
  return n;
}

int64_t Advance(int64_t position, uint64_t length) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  if (position < 0) position = 0;
  // Compares against the room left, because adding first could overflow.
  if (length > static_cast<uint64_t>(kMax - position)) return kMax;
  return position + static_cast<int64_t>(length);
}

}  // namespace vls::inspect
