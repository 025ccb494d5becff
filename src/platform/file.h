#pragma once
// An open, read-only file: what every inspection reads through. Drives hand these out; tests
// use MemoryFile.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vls::platform {

class File {
 public:
  virtual ~File() = default;
  // Size in bytes as the directory gives it.
  virtual int64_t Size() const = 0;
  // Reads up to `length` bytes at `offset`. Returns the count delivered (short at the end of
  // the file, 0 at or past it, and for a negative offset), or -1 when the read itself failed
  // (a disk error, not an end of file).
  virtual int64_t ReadAt(int64_t offset, void* buffer, size_t length) = 0;
};

// A file held in memory, for tests and fuzz targets.
class MemoryFile : public File {
 public:
  explicit MemoryFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  MemoryFile(const void* data, size_t size)
      : bytes_(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size) {}
  int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }
  int64_t ReadAt(int64_t offset, void* buffer, size_t length) override;

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace vls::platform
