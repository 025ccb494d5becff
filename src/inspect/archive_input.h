#pragma once
// A buffered, read-only view of one archive file. The readers make many small reads at
// positions they compute themselves; this keeps one window of the file in memory so that most
// of those reads cost a copy, not a system call, and memory stays the same for any archive.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "platform/file.h"
#include "util/bytes.h"

namespace vls::inspect {

// Thrown when the file itself cannot be read (a disk error, not an end of file): the run ends
// through its error exit, which closes the archive.
class ArchiveReadError : public std::runtime_error {
 public:
  ArchiveReadError() : std::runtime_error("archive read failed") {}
};

class ArchiveInput {
 public:
  // The window is this large (or as large as a smaller file); one refill reads it whole.
  static constexpr size_t kWindowSize = 64 * 1024;
  // A read far from the window (a ZIP scan hopping over large members, a backwards search)
  // loads only this much, so that hops over large data do not read that data.
  static constexpr size_t kHopSize = 512;

  explicit ArchiveInput(platform::File& file);

  // The file's length in bytes.
  int64_t Size() const { return size_; }
  // Copies up to `length` bytes from `offset` into `buffer` and returns the count delivered:
  // short at the end of the file, 0 past it or for a negative offset.
  size_t ReadAt(int64_t offset, void* buffer, size_t length);
  // Reads up to `length` bytes at `offset` into `out`, which ends up holding exactly the bytes
  // that were delivered.
  size_t ReadAt(int64_t offset, std::vector<uint8_t>& out, size_t length);
  // The bytes ReadAt would deliver for `offset` and `length`, seen in place where the window
  // holds them (or in a copy of this input's own): valid until the next read.
  ByteView Peek(int64_t offset, size_t length);

 private:
  // Loads the window so that it starts at `offset` and holds at least `length` bytes there
  // when the file has them.
  void Refill(int64_t offset, size_t length);
  // Reads straight from the file, turning a failed read into ArchiveReadError.
  size_t ReadFile(int64_t offset, void* buffer, size_t length);

  platform::File& file_;
  int64_t size_;
  std::vector<uint8_t> window_;
  std::vector<uint8_t> large_;  // what Peek gives for a read larger than the window
  int64_t windowStart_ = 0;
  size_t windowLength_ = 0;
};

// Adds a length taken from an archive to a position without overflowing: a sum that would not
// fit stays at the largest position, where every read delivers nothing.
int64_t Advance(int64_t position, uint64_t length);

}  // namespace vls::inspect
