#pragma once
// An ISO 9660 volume read from a CD image: the primary volume descriptor, the directory records
// of its tree and the bytes of the extents they name. The image holds either 2048-byte sectors
// or raw 2352-byte sectors (mode 1, or mode 2 form 1) whose 2048 bytes of data stand at the
// same offset in every sector; everything above this unit sees the 2048-byte form only. The
// image is read on demand and never written; every field read from it is checked before it is
// used, so a damaged image gives short reads and short directories, never a read outside the
// image.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"

namespace vls::platform {

// ISO 9660 file flags.
enum IsoFlag : uint8_t {
  kIsoHidden = 0x01,  // "existence": the user need not be told of the file
  kIsoDirectory = 0x02,
  kIsoAssociated = 0x04,
  kIsoMultiExtent = 0x80,  // the file goes on in the next record
};

// A run of bytes of the volume (offsets in its 2048-byte form).
struct IsoExtent {
  uint64_t offset = 0;
  uint64_t length = 0;
};

// One directory record, decoded.
struct IsoRecord {
  std::string identifier;  // as recorded: 0x00 for the directory itself, 0x01 for its parent
  uint8_t flags = 0;
  bool interleaved = false;  // recorded in file units with gaps between them
  uint32_t time = 0;         // DOS packed, as the recording time gives it
  IsoExtent extent;          // the file's data, past any extended attribute record
};

class IsoVolume {
 public:
  // True when `image` holds a CD image: its sector 16 is a primary volume descriptor, in
  // 2048-byte sectors or in the data of a raw 2352-byte sector.
  static bool Recognise(File& image);
  // The volume of a recognised image; nullptr when it cannot be read (no primary descriptor,
  // or a logical block size other than 2048, 1024 or 512).
  static std::unique_ptr<IsoVolume> Open(std::unique_ptr<File> image);

  uint32_t blockSize() const { return blockSize_; }
  // Bytes the volume says it holds (volume space size times block size).
  uint64_t volumeBytes() const { return volumeBytes_; }
  // The volume identifier, trailing blanks dropped.
  const std::string& volumeIdentifier() const { return volumeId_; }
  // The root directory's extent.
  const IsoExtent& root() const { return root_; }

  // Reads `length` bytes at `offset` of the volume. Returns the count delivered: short where
  // the image ends, 0 past its end, -1 when the image cannot be read there.
  int64_t ReadBytes(uint64_t offset, void* buffer, size_t length);

  // The records of the directory in `extent`, in the order they stand. A record of length 0
  // means the rest of its sector is empty; a record that runs past its sector or the extent,
  // or is too short to be one, ends the directory, as does a read that fails or falls short.
  std::vector<IsoRecord> Directory(const IsoExtent& extent);

 private:
  IsoVolume(std::unique_ptr<File> image, uint64_t dataOffset, uint64_t sectorBytes)
      : image_(std::move(image)), dataOffset_(dataOffset), sectorBytes_(sectorBytes) {}
  // Appends the records of one sector's worth of a directory (`size` bytes at `offset` of the
  // volume); false once the directory has ended.
  bool TakeRecords(const uint8_t* bytes, size_t size, std::vector<IsoRecord>& out) const;
  // ReadBytes for directories, through the few blocks of the volume read last: mastering
  // tools write the directories together, so a walk of the tree reads them from a few blocks
  // instead of a sector at a time.
  int64_t ReadDirectoryBytes(uint64_t offset, void* buffer, size_t length);
  // ReadBytes of a raw image: whole runs of its sectors at a time, each sector's data taken.
  int64_t ReadRawBytes(uint64_t offset, uint8_t* buffer, size_t length);

  std::unique_ptr<File> image_;
  uint64_t dataOffset_;   // where the data stand in each sector of the image
  uint64_t sectorBytes_;  // 2048, or 2352 for a raw image
  uint32_t blockSize_ = 2048;
  uint64_t volumeBytes_ = 0;
  std::string volumeId_;
  IsoExtent root_;
  // The blocks of directories read last, at most kCachedBlocks of kCacheBlock bytes.
  struct CachedBlock {
    uint64_t offset = 0;
    uint64_t used = 0;
    std::vector<uint8_t> bytes;
  };
  static constexpr size_t kCacheBlock = 64 * 1024;
  static constexpr size_t kCachedBlocks = 16;
  std::vector<CachedBlock> blocks_;
  uint64_t clock_ = 0;
};

// The DOS packed form of a 7-byte recording time (years from 1900, month, day, hour, minute,
// second, offset from Greenwich in quarters of an hour, which is ignored): before 1980 it is
// 1980-01-01 00:00, after 2107 2107-12-31 23:58, and a field out of range gives 1980-01-01
// 00:00.
uint32_t PackIsoTime(const uint8_t* stamp);

}  // namespace vls::platform
