#pragma once
// A FAT12, FAT16 or FAT32 volume read from a disk image: the layout its boot sector gives, the
// first FAT (read once and kept), cluster chains, and the 32-byte entries of its directories.
// The image is read on demand, sector by sector, and never written; every value read from it
// is checked before it is used, so a damaged image gives short reads and empty directories,
// never a read outside the image.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "util/bytes.h"

#include "platform/file.h"

namespace vls::platform {

// What a boot sector says about its volume, with the values that follow from it.
struct FatLayout {
  uint32_t bytesPerSector = 0;
  uint32_t sectorsPerCluster = 0;
  uint32_t reservedSectors = 0;  // the first FAT starts here
  uint32_t fatCount = 0;
  uint32_t rootEntries = 0;  // entries of the fixed root area (FAT12 and FAT16)
  uint32_t totalSectors = 0;
  uint32_t sectorsPerFat = 0;
  uint32_t activeFat = 0;        // the FAT copy that is read (FAT32 may name one)
  uint32_t rootCluster = 0;      // FAT32: first cluster of the root directory
  uint32_t rootFirstSector = 0;  // FAT12 and FAT16: the fixed root area
  uint32_t rootSectors = 0;
  uint32_t firstDataSector = 0;  // the sector of cluster 2
  uint32_t dataClusters = 0;
  int fatBits = 0;  // 12, 16 or 32
  uint8_t media = 0;
  bool hasSerial = false;
  uint32_t serial = 0;

  uint32_t ClusterBytes() const { return bytesPerSector * sectorsPerCluster; }
  uint32_t HighestCluster() const { return dataClusters + 1; }
};

// Reads the layout from the first `size` bytes of a boot sector; false when they hold no boot
// sector that a FAT volume could have (a sector size, cluster size, FAT or data area that
// cannot be, a FAT12 or FAT16 boot sector with too many clusters for 16 bits).
bool ParseBootSector(const uint8_t* sector, size_t size, FatLayout& out);
// The layout of a diskette of DOS 1, whose boot sector holds no parameters, from the media
// byte that begins its FAT in sector 1 (0xFE 160 KB, 0xFC 180 KB, 0xFF 320 KB, 0xFD 360 KB);
// false when sector 1 begins with no such byte followed by 0xFF 0xFF.
bool ParseDos1Layout(File& image, FatLayout& out);

// A directory of the volume: the fixed root area of FAT12 and FAT16, an empty directory (one
// whose entry names no cluster of the disk), or the first cluster of a chain.
using DirectoryId = uint32_t;
constexpr DirectoryId kFixedRoot = 0;
constexpr DirectoryId kEmptyDirectory = 1;

// A run of consecutive clusters in a chain.
struct ClusterRun {
  uint32_t first = 0;
  uint32_t count = 0;
};

class FatVolume {
 public:
  // The FAT volume of `image`: a bare volume, or the first FAT partition of an MBR partition
  // table. nullptr when the image holds neither.
  static std::unique_ptr<FatVolume> Open(std::unique_ptr<File> image);

  const FatLayout& layout() const { return layout_; }
  // The directory that is the volume's root.
  DirectoryId Root() const { return layout_.fatBits == 32 ? layout_.rootCluster : kFixedRoot; }
  // True for a number that names a cluster of the data area.
  bool IsCluster(uint64_t cluster) const {
    return cluster >= 2 && cluster <= layout_.HighestCluster();
  }

  // Reads `length` bytes at byte `offset` of the volume. Returns the count delivered: short
  // where the image or the partition ends, -1 when the image cannot be read at all there.
  int64_t ReadBytes(uint64_t offset, void* buffer, size_t length);
  // Reads `count` whole sectors from sector `first`; false when any of them lies past the
  // volume or cannot be read.
  bool ReadSectors(uint64_t first, uint64_t count, void* buffer);
  // The byte offset of a cluster in the volume.
  uint64_t ClusterOffset(uint32_t cluster) const {
    return (static_cast<uint64_t>(layout_.firstDataSector) +
            static_cast<uint64_t>(cluster - 2) * layout_.sectorsPerCluster) *
           layout_.bytesPerSector;
  }

  // The FAT entry of `cluster`; kUnreadable when the FAT holds none for it (the FAT is too
  // short, or the image ends inside it).
  static constexpr uint32_t kUnreadable = 0xFFFFFFFF;
  uint32_t Entry(uint32_t cluster);
  // The cluster that follows `cluster` in its chain, or 0 where the chain ends: a mark, or any
  // other entry that is not a cluster number of the disk, ends it.
  uint32_t Next(uint32_t cluster);
  // The clusters of the chain from `first`, at most `limit` of them. The chain ends at an end
  // mark or any other value that names no cluster, and where it comes back to a cluster it has
  // already passed.
  std::vector<ClusterRun> Chain(uint32_t first, uint64_t limit);
  // Clusters whose FAT entry is 0.
  uint64_t FreeClusters();

  // The entries of a directory, 32 bytes each, up to the first never-used entry (first byte
  // 0), where a read fails, or at the 65536 entries a FAT directory can hold. A cluster read
  // as part of one directory is never read as part of another: where a directory's chain
  // reaches a cluster that another directory has read (chains that run together on a
  // damaged disk), it ends with the entries read before, so that the work of listing every
  // directory is bounded by the disk.
  std::vector<uint8_t> Directory(DirectoryId id);

 private:
  FatVolume(std::unique_ptr<File> image, uint64_t start, uint64_t limit, const FatLayout& layout)
      : image_(std::move(image)), start_(start), limit_(limit), layout_(layout) {}
  // Finds where the FAT lies and how much of it the image holds, once.
  void PlaceFat();
  // The FAT's bytes from `at` on, at most `length` of them, in place in a kept piece (read
  // when it is not kept); empty where the FAT is not readable there.
  ByteView FatBytes(uint64_t at, size_t length);
  uint64_t ChainLength(uint32_t first, uint64_t limit);
  // Appends the entries of `bytes` to `out` up to a never-used entry; false once there was one.
  static bool TakeEntries(const uint8_t* bytes, size_t size, std::vector<uint8_t>& out);
  // True when `cluster` may be read as part of directory `id`: no other directory has read
  // it. From then on it belongs to `id`.
  bool ClaimForDirectory(uint32_t cluster, DirectoryId id);

  std::unique_ptr<File> image_;
  uint64_t start_;  // byte offset of the volume in the image
  uint64_t limit_;  // bytes the partition holds, or the largest value for a bare volume
  FatLayout layout_;
  // The first FAT is read in pieces and a few of them kept, so that a FAT of any size costs
  // a fixed amount of memory; chains and the free count read through them.
  static constexpr size_t kFatPiece = 64 * 1024;
  static constexpr size_t kFatPiecesKept = 16;
  struct FatPiece {
    uint64_t index = 0;
    uint64_t lastUse = 0;
    std::vector<uint8_t> bytes;  // what the image delivered, short where a read fell short
  };
  bool fatPlaced_ = false;
  uint64_t fatOffset_ = 0;  // of the FAT read, in the volume
  uint64_t fatLength_ = 0;  // the FAT's bytes up to the highest cluster's entry that the image holds
  std::vector<FatPiece> fatPieces_;
  uint64_t fatUses_ = 0;
  size_t lastPiece_ = 0;  // the piece looked at last, tried first
  bool freeCounted_ = false;
  uint64_t freeClusters_ = 0;
  // The directory each directory cluster read so far belongs to.
  std::unordered_map<uint32_t, DirectoryId> directoryClusters_;
};

}  // namespace vls::platform
