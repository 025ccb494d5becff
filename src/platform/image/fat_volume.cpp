#include "platform/image/fat_volume.h"

#include <algorithm>
#include <limits>

#include "util/bytes.h"

namespace vls::platform {
namespace {

// Boot sector, the fields read (offsets in bytes):
//
//    0  3  jump          11  2  bytes per sector    13  1  sectors per cluster
//   14  2  reserved      16  1  FAT copies          17  2  root entries (0 on FAT32)
//   19  2  total sectors (0: see 32)                21  1  media descriptor
//   22  2  sectors per FAT (0 on FAT32)             32  4  total sectors, 32 bits
//   FAT12/16:  38  1  extended signature 0x28/0x29  39  4  serial number
//   FAT32:     36  4  sectors per FAT   40  2  flags (bit 7: only the FAT of bits 0-3 is used)
//              44  4  root cluster      66  1  extended signature  67  4  serial number
constexpr size_t kBytesPerSector = 11;
constexpr size_t kSectorsPerCluster = 13;
constexpr size_t kReservedSectors = 14;
constexpr size_t kFatCount = 16;
constexpr size_t kRootEntries = 17;
constexpr size_t kTotalSectors16 = 19;
constexpr size_t kMedia = 21;
constexpr size_t kSectorsPerFat16 = 22;
constexpr size_t kTotalSectors32 = 32;
constexpr size_t kSignature16 = 38;
constexpr size_t kSerial16 = 39;
constexpr size_t kSectorsPerFat32 = 36;
constexpr size_t kFlags32 = 40;
constexpr size_t kRootCluster32 = 44;
constexpr size_t kSignature32 = 66;
constexpr size_t kSerial32 = 67;
constexpr size_t kBootSectorBytes = 90;

// MBR partition table: four 16-byte entries from offset 446, the signature 55 AA at 510.
//   entry + 4  1  type     entry + 8  4  first sector     entry + 12  4  sector count
constexpr size_t kPartitionTable = 446;
constexpr size_t kPartitionType = 4;
constexpr size_t kPartitionFirst = 8;
constexpr size_t kPartitionCount = 12;
constexpr uint64_t kMbrSectorBytes = 512;

// DOS's rule for the FAT width of a FAT12 or FAT16 boot sector.
constexpr uint64_t kFat16Clusters = 4087;
constexpr uint64_t kFat32Clusters = 65525;
// FAT32 entries are 28 bits wide; 0x0FFFFFF7 and above are marks.
constexpr uint64_t kMaxFat32Clusters = 0x0FFFFFF5;
// A FAT directory holds at most 65536 entries.
constexpr size_t kMaxDirectoryBytes = 65536 * 32;

bool IsPowerOfTwo(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

bool IsFatPartition(uint8_t type) {
  return type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0E || type == 0x0B ||
         type == 0x0C;
}

// The serial number that follows an extended boot signature.
void ReadSerial(ByteView bpb, size_t signature, size_t serial, FatLayout& out) {
  uint8_t sig = bpb.U8(signature);
  out.hasSerial = sig == 0x28 || sig == 0x29;
  out.serial = out.hasSerial ? bpb.U32(serial) : 0;
}

// The geometry DOS gave the diskettes of DOS 1, whose boot sectors hold no parameters, by
// the media byte that begins the FAT: 512-byte sectors, one reserved sector, two FATs.
struct Dos1Disk {
  uint8_t media;
  uint16_t sectors;
  uint8_t sectorsPerCluster;
  uint16_t rootEntries;
  uint8_t sectorsPerFat;
};
constexpr Dos1Disk kDos1Disks[] = {
    {0xFE, 320, 1, 64, 1},   // 160 KB: one side, 8 sectors a track
    {0xFC, 360, 1, 64, 2},   // 180 KB: one side, 9 sectors a track
    {0xFF, 640, 2, 112, 1},  // 320 KB: two sides, 8 sectors a track
    {0xFD, 720, 2, 112, 2},  // 360 KB: two sides, 9 sectors a track
};

}  // namespace

bool ParseDos1Layout(File& image, FatLayout& out) {
  // Sector 1 is the first FAT: the media byte, then 0xFF 0xFF for the clusters 0 and 1.
  uint8_t fat[3];
  if (image.ReadAt(kMbrSectorBytes, fat, sizeof fat) != static_cast<int64_t>(sizeof fat) ||
      fat[1] != 0xFF || fat[2] != 0xFF) {
    return false;
  }
  for (const Dos1Disk& disk : kDos1Disks) {
    if (disk.media != fat[0]) continue;
    // The boot sector such a disk would have had from a later DOS, read by the usual rules.
    uint8_t bpb[kBootSectorBytes] = {};
    bpb[kBytesPerSector + 1] = 2;  // 512
    bpb[kSectorsPerCluster] = disk.sectorsPerCluster;
    bpb[kReservedSectors] = 1;
    bpb[kFatCount] = 2;
    bpb[kRootEntries] = static_cast<uint8_t>(disk.rootEntries);
    bpb[kTotalSectors16] = static_cast<uint8_t>(disk.sectors);
    bpb[kTotalSectors16 + 1] = static_cast<uint8_t>(disk.sectors >> 8);
    bpb[kMedia] = disk.media;
    bpb[kSectorsPerFat16] = disk.sectorsPerFat;
    return ParseBootSector(bpb, sizeof bpb, out);
  }
  return false;
}

bool ParseBootSector(const uint8_t* sector, size_t size, FatLayout& out) {
  if (size < kBootSectorBytes) return false;
  ByteView bpb(sector, size);
  FatLayout layout;
  layout.bytesPerSector = bpb.U16(kBytesPerSector);
  layout.sectorsPerCluster = bpb.U8(kSectorsPerCluster);
  layout.reservedSectors = bpb.U16(kReservedSectors);
  layout.fatCount = bpb.U8(kFatCount);
  layout.media = bpb.U8(kMedia);
  if (!IsPowerOfTwo(layout.bytesPerSector) || layout.bytesPerSector < 128 ||
      layout.bytesPerSector > 4096 || !IsPowerOfTwo(layout.sectorsPerCluster) ||
      layout.sectorsPerCluster > 128 || layout.reservedSectors == 0 || layout.fatCount == 0 ||
      (layout.media != 0xF0 && layout.media < 0xF8)) {
    return false;
  }
  uint32_t total = bpb.U16(kTotalSectors16);
  layout.totalSectors = total != 0 ? total : bpb.U32(kTotalSectors32);
  layout.sectorsPerFat = bpb.U16(kSectorsPerFat16);
  bool fat32 = layout.sectorsPerFat == 0;
  if (fat32) {
    layout.sectorsPerFat = bpb.U32(kSectorsPerFat32);
    uint16_t flags = bpb.U16(kFlags32);
    if (flags & 0x80) layout.activeFat = flags & 0x0F;
    layout.rootCluster = bpb.U32(kRootCluster32);
    ReadSerial(bpb, kSignature32, kSerial32, layout);
  } else {
    layout.rootEntries = bpb.U16(kRootEntries);
    ReadSerial(bpb, kSignature16, kSerial16, layout);
  }
  if (layout.sectorsPerFat == 0 || layout.activeFat >= layout.fatCount) return false;

  uint64_t rootSectors =
      (static_cast<uint64_t>(layout.rootEntries) * 32 + layout.bytesPerSector - 1) /
      layout.bytesPerSector;
  uint64_t rootFirst =
      layout.reservedSectors + static_cast<uint64_t>(layout.fatCount) * layout.sectorsPerFat;
  uint64_t firstData = rootFirst + rootSectors;
  if (firstData >= layout.totalSectors) return false;
  uint64_t clusters = (layout.totalSectors - firstData) / layout.sectorsPerCluster;
  if (clusters == 0) return false;
  if (fat32) {
    // A FAT32 boot sector is FAT32 whatever its cluster count: formatters make small ones.
    if (clusters > kMaxFat32Clusters) return false;
    layout.fatBits = 32;
  } else {
    if (clusters >= kFat32Clusters) return false;
    layout.fatBits = clusters < kFat16Clusters ? 12 : 16;
  }
  layout.rootFirstSector = static_cast<uint32_t>(rootFirst);
  layout.rootSectors = static_cast<uint32_t>(rootSectors);
  layout.firstDataSector = static_cast<uint32_t>(firstData);
  layout.dataClusters = static_cast<uint32_t>(clusters);
  if (fat32 && (layout.rootCluster < 2 || layout.rootCluster > layout.HighestCluster())) {
    return false;
  }
  out = layout;
  return true;
}

std::unique_ptr<FatVolume> FatVolume::Open(std::unique_ptr<File> image) {
  if (!image) return nullptr;
  uint8_t sector[kMbrSectorBytes];
  if (image->ReadAt(0, sector, sizeof sector) != static_cast<int64_t>(sizeof sector)) {
    return nullptr;
  }
  FatLayout layout;
  constexpr uint64_t kWhole = std::numeric_limits<uint64_t>::max();
  if (ParseBootSector(sector, sizeof sector, layout) || ParseDos1Layout(*image, layout)) {
    return std::unique_ptr<FatVolume>(new FatVolume(std::move(image), 0, kWhole, layout));
  }
  if (sector[510] != 0x55 || sector[511] != 0xAA) return nullptr;
  for (int i = 0; i < 4; ++i) {
    const uint8_t* entry = sector + kPartitionTable + 16 * i;
    if (!IsFatPartition(entry[kPartitionType])) continue;
    uint64_t start = le32(entry + kPartitionFirst) * kMbrSectorBytes;
    uint64_t count = le32(entry + kPartitionCount);
    uint8_t boot[kMbrSectorBytes];
    if (start == 0 ||
        image->ReadAt(static_cast<int64_t>(start), boot, sizeof boot) !=
            static_cast<int64_t>(sizeof boot) ||
        !ParseBootSector(boot, sizeof boot, layout)) {
      return nullptr;
    }
    uint64_t limit = count != 0 ? count * kMbrSectorBytes : kWhole;
    return std::unique_ptr<FatVolume>(new FatVolume(std::move(image), start, limit, layout));
  }
  return nullptr;
}

int64_t FatVolume::ReadBytes(uint64_t offset, void* buffer, size_t length) {
  if (offset >= limit_) return -1;
  if (length > limit_ - offset) length = static_cast<size_t>(limit_ - offset);
  uint64_t at = start_ + offset;
  if (at < start_ || at > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return -1;
  int64_t got = image_->ReadAt(static_cast<int64_t>(at), buffer, length);
  // Past the end of the image a read fails, as a damaged disk's would.
  if (got == 0 && length > 0) return -1;
  return got;
}

bool FatVolume::ReadSectors(uint64_t first, uint64_t count, void* buffer) {
  if (first > layout_.totalSectors || count > layout_.totalSectors - first) return false;
  uint64_t bytes = count * layout_.bytesPerSector;
  return ReadBytes(first * layout_.bytesPerSector, buffer, bytes) == static_cast<int64_t>(bytes);
}

void FatVolume::PlaceFat() {
  fatPlaced_ = true;
  uint64_t wanted = (static_cast<uint64_t>(layout_.HighestCluster()) + 1) * layout_.fatBits / 8 + 1;
  uint64_t fatBytes = static_cast<uint64_t>(layout_.sectorsPerFat) * layout_.bytesPerSector;
  fatOffset_ =
      (layout_.reservedSectors + static_cast<uint64_t>(layout_.activeFat) * layout_.sectorsPerFat) *
      layout_.bytesPerSector;
  // A FAT the image does not really hold ends where the image ends.
  int64_t imageSize = image_->Size();
  uint64_t at = start_ + fatOffset_;
  uint64_t held = imageSize > 0 && static_cast<uint64_t>(imageSize) > at
                      ? static_cast<uint64_t>(imageSize) - at
                      : 0;
  fatLength_ = std::min({wanted, fatBytes, held});
}

ByteView FatVolume::FatBytes(uint64_t at, size_t length) {
  if (!fatPlaced_) PlaceFat();
  if (at >= fatLength_) return {};
  uint64_t index = at / kFatPiece;
  size_t within = static_cast<size_t>(at % kFatPiece);
  ++fatUses_;
  FatPiece* piece = nullptr;
  if (lastPiece_ < fatPieces_.size() && fatPieces_[lastPiece_].index == index) {
    piece = &fatPieces_[lastPiece_];
  } else {
    for (size_t i = 0; i < fatPieces_.size(); ++i) {
      if (fatPieces_[i].index == index) {
        piece = &fatPieces_[i];
        lastPiece_ = i;
        break;
      }
    }
  }
  if (piece == nullptr) {
    if (fatPieces_.size() < kFatPiecesKept) {
      lastPiece_ = fatPieces_.size();
      fatPieces_.emplace_back();
    } else {
      lastPiece_ = 0;
      for (size_t i = 1; i < fatPieces_.size(); ++i) {
        if (fatPieces_[i].lastUse < fatPieces_[lastPiece_].lastUse) lastPiece_ = i;
      }
    }
    piece = &fatPieces_[lastPiece_];
    piece->index = index;
    uint64_t from = index * kFatPiece;
    size_t n = static_cast<size_t>(std::min<uint64_t>(kFatPiece, fatLength_ - from));
    piece->bytes.resize(n);
    int64_t got = ReadBytes(fatOffset_ + from, piece->bytes.data(), n);
    piece->bytes.resize(static_cast<size_t>(got > 0 ? got : 0));
  }
  piece->lastUse = fatUses_;
  if (within >= piece->bytes.size()) return {};
  return ByteView(piece->bytes.data() + within, std::min(length, piece->bytes.size() - within));
}

uint32_t FatVolume::Entry(uint32_t cluster) {
  switch (layout_.fatBits) {
    case 12: {
      // A FAT12 entry may stand across two pieces: its two bytes are looked up one by one.
      uint64_t at = cluster + cluster / 2;
      ByteView low = FatBytes(at, 1);
      if (low.size() < 1) return kUnreadable;
      uint8_t first = low.data()[0];
      ByteView high = FatBytes(at + 1, 1);
      if (high.size() < 1) return kUnreadable;
      uint16_t pair = static_cast<uint16_t>(first | (high.data()[0] << 8));
      return cluster & 1 ? pair >> 4 : pair & 0x0FFF;
    }
    case 16: {
      ByteView entry = FatBytes(uint64_t{cluster} * 2, 2);
      return entry.size() == 2 ? le16(entry.data()) : kUnreadable;
    }
    default: {
      ByteView entry = FatBytes(uint64_t{cluster} * 4, 4);
      return entry.size() == 4 ? le32(entry.data()) & 0x0FFFFFFF : kUnreadable;
    }
  }
}

uint32_t FatVolume::Next(uint32_t cluster) {
  // The bad-cluster mark and the end marks end a chain even where the disk has a cluster of
  // that number (a FAT12 disk of 4086 clusters has a cluster 0xFF7).
  uint32_t firstMark = layout_.fatBits == 12 ? 0xFF7 : layout_.fatBits == 16 ? 0xFFF7 : 0x0FFFFFF7;
  uint32_t next = Entry(cluster);
  return IsCluster(next) && next < firstMark ? next : 0;
}

// The number of distinct clusters of the chain from `first`, at most `limit`. A chain that
// comes back to a cluster it has passed is cut before it; the loop is found with Brent's
// method, so that no memory is needed for the clusters passed.
uint64_t FatVolume::ChainLength(uint32_t first, uint64_t limit) {
  if (!IsCluster(first) || limit == 0) return 0;
  uint64_t power = 1, loop = 1, steps = 1;
  uint32_t tortoise = first, hare = Next(first);
  // Brent's method meets within three times the chain's distinct length; a chain still
  // running after that is longer than the limit.
  uint64_t bound = 3 * limit + 3;
  while (hare != 0 && hare != tortoise) {
    if (steps >= bound) return limit;
    if (power == loop) {
      tortoise = hare;
      power *= 2;
      loop = 0;
    }
    hare = Next(hare);
    ++loop;
    ++steps;
  }
  if (hare == 0) return std::min(steps, limit);
  // A loop of `loop` clusters: the first cluster met twice is the one where two walkers
  // `loop` apart meet.
  uint32_t a = first, b = first;
  for (uint64_t i = 0; i < loop; ++i) b = Next(b);
  uint64_t lead = 0;
  while (a != b) {
    a = Next(a);
    b = Next(b);
    ++lead;
  }
  return std::min(lead + loop, limit);
}

std::vector<ClusterRun> FatVolume::Chain(uint32_t first, uint64_t limit) {
  std::vector<ClusterRun> runs;
  uint64_t length = ChainLength(first, limit);
  uint32_t cluster = first;
  for (uint64_t i = 0; i < length; ++i) {
    if (!runs.empty() && runs.back().first + runs.back().count == cluster) {
      ++runs.back().count;
    } else {
      runs.push_back({cluster, 1});
    }
    cluster = Next(cluster);
  }
  return runs;
}

uint64_t FatVolume::FreeClusters() {
  if (freeCounted_) return freeClusters_;
  freeCounted_ = true;
  if (!fatPlaced_) PlaceFat();
  uint64_t last = layout_.HighestCluster();
  if (layout_.fatBits == 12) {
    // At most 4,084 entries, in a FAT of a few sectors.
    for (uint64_t c = 2; c <= last; ++c) {
      if (Entry(static_cast<uint32_t>(c)) == 0) ++freeClusters_;
    }
    return freeClusters_;
  }
  // One pass through the FAT in pieces of one buffer of its own, so that the count neither
  // keeps the FAT nor pushes the pieces kept for the chains out. Entries the FAT does not hold
  // are not free; the count stops where they begin.
  size_t width = layout_.fatBits / 8;
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(kFatPiece, fatLength_)));
  uint64_t c = 2;
  while (c <= last) {
    uint64_t at = c * width;
    if (at >= fatLength_) break;
    size_t wanted = static_cast<size_t>(
        std::min<uint64_t>({buffer.size(), fatLength_ - at, (last - c + 1) * width}));
    int64_t got = ReadBytes(fatOffset_ + at, buffer.data(), wanted);
    size_t entries = got > 0 ? static_cast<size_t>(got) / width : 0;
    if (entries == 0) break;
    const uint8_t* p = buffer.data();
    uint64_t zeros = 0;
    if (width == 2) {
      for (size_t i = 0; i < entries; ++i) zeros += le16(p + 2 * i) == 0;
    } else {
      for (size_t i = 0; i < entries; ++i) zeros += (le32(p + 4 * i) & 0x0FFFFFFF) == 0;
    }
    freeClusters_ += zeros;
    c += entries;
    if (static_cast<size_t>(got) < wanted) break;
  }
  return freeClusters_;
}

bool FatVolume::TakeEntries(const uint8_t* bytes, size_t size, std::vector<uint8_t>& out) {
  size_t at = 0;
  bool more = true;
  for (; at + 32 <= size; at += 32) {
    if (bytes[at] == 0 || out.size() + at >= kMaxDirectoryBytes) {
      more = false;
      break;
    }
  }
  out.insert(out.end(), bytes, bytes + at);
  return more;
}

bool FatVolume::ClaimForDirectory(uint32_t cluster, DirectoryId id) {
  auto [it, added] = directoryClusters_.try_emplace(cluster, id);
  return added || it->second == id;
}

std::vector<uint8_t> FatVolume::Directory(DirectoryId id) {
  std::vector<uint8_t> entries;
  std::vector<uint8_t> block;
  if (id == kFixedRoot) {
    // The root area in one read; where the image ends inside it, the root ends too. A boot
    // sector may give it no entries at all, and then there is nothing to read.
    block.resize(static_cast<size_t>(layout_.rootSectors) * layout_.bytesPerSector);
    if (block.empty()) return entries;
    int64_t got = ReadBytes(static_cast<uint64_t>(layout_.rootFirstSector) * layout_.bytesPerSector,
                            block.data(), block.size());
    if (got > 0) TakeEntries(block.data(), static_cast<size_t>(got), entries);
    return entries;
  }
  if (!IsCluster(id)) return entries;
  block.resize(layout_.ClusterBytes());
  for (const ClusterRun& run : Chain(id, kMaxDirectoryBytes / block.size() + 1)) {
    for (uint32_t i = 0; i < run.count; ++i) {
      // A cluster past the most entries a directory holds is not this directory's either.
      if (entries.size() >= kMaxDirectoryBytes || !ClaimForDirectory(run.first + i, id)) {
        return entries;
      }
      int64_t got = ReadBytes(ClusterOffset(run.first + i), block.data(), block.size());
      if (got <= 0) return entries;
      if (!TakeEntries(block.data(), static_cast<size_t>(got), entries)) return entries;
      if (got != static_cast<int64_t>(block.size())) return entries;
    }
  }
  return entries;
}

}  // namespace vls::platform
