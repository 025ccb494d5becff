/*
 * Reads FAT directories straight from the disk's sectors. The layout comes from the DOS drive
 * parameter block; Open checks it and places the reader just before the root, and
 * EnterSubdirectory turns the reader to a cluster chain instead. ReadNextDirectoryBlock then loads
 * one block at a time and NextRawEntry takes the 32-byte entries out of it. When a
 * DirectoryClusters is attached, it records which directory owns a cluster, so that a chain
 * running into another directory ends there. An unsupported DOS version or an unreadable FAT
 * throws RunExit; other failures come back as a status.
 */
#include "erased/disk_geometry.h"

#include <cstring>

#include "util/bytes.h"
#include "util/run_exit.h"
#include "util/text.h"

namespace vls::erased {
namespace {

// Drive parameter block, DOS 4 and later (offsets in bytes; the fields read):
//
//    2  2  bytes per sector        4  1  highest sector number in a cluster
//    6  2  reserved sectors        8  1  FAT copies
//   11  2  first data sector      13  2  highest cluster number
//   15  2  sectors per FAT (one byte before DOS 4; the fields behind it move up by one)
constexpr size_t kDpbBytesPerSector = 2;
constexpr size_t kDpbClusterMask = 4;
constexpr size_t kDpbReserved = 6;
constexpr size_t kDpbFatCount = 8;
constexpr size_t kDpbFirstData = 11;
constexpr size_t kDpbHighestCluster = 13;
constexpr size_t kDpbSectorsPerFat = 15;
// One past the last byte used: the FAT size lies in bytes 15 and 16.
constexpr size_t kDpbFieldsRead = 17;

constexpr uint32_t kEntryBytes = 32;
// A FAT directory holds at most 65536 entries; a chain that runs on is damage.
constexpr uint32_t kMaxDirectoryEntries = 65536;

}  // namespace

// A missing or short block leaves `g` untouched; a refused sector size leaves it partly filled.
// The FAT width is not set here but by Open.
bool ReadDriveParameters(platform::Dos& dos, char drive, DriveGeometry& g) {
  std::vector<uint8_t> block;
  if (!dos.DriveParameters(drive, block) || block.size() < kDpbFieldsRead) return false;
  g = DriveGeometry();
  g.bytesPerSector = le16(&block[kDpbBytesPerSector]);
  // A highest sector number of 3 means 4 sectors; 255 gives 256, which needs the wider type.
  g.sectorsPerCluster = static_cast<uint16_t>(block[kDpbClusterMask] + 1);
  g.reservedSectors = le16(&block[kDpbReserved]);
  g.fatCount = block[kDpbFatCount];
  g.firstDataSector = le16(&block[kDpbFirstData]);
  g.highestCluster = le16(&block[kDpbHighestCluster]);
  g.sectorsPerFat = le16(&block[kDpbSectorsPerFat]);
  // A sector that holds no whole number of entries belongs to no FAT disk.
  if (g.bytesPerSector < kEntryBytes || g.bytesPerSector % kEntryBytes != 0) return false;
  g.clusterBytes = static_cast<uint32_t>(g.bytesPerSector) * g.sectorsPerCluster;
  // The root follows the reserved sectors and all FAT copies: 1 reserved and 2 copies of 9 sectors
  // put it at sector 19. With data from sector 33 it ends at 32.
  g.rootFirstSector = g.reservedSectors + static_cast<uint32_t>(g.fatCount) * g.sectorsPerFat;
  g.rootLastSector = static_cast<uint32_t>(g.firstDataSector) - 1;
  // Cluster numbers start at 2, so a highest number of 2848 means 2847 clusters.
  g.dataClusters = g.highestCluster > 0 ? g.highestCluster - 1u : 0u;
  return true;
}

// The major version is in the high byte, the minor in the low one, so 0x31E is 3.30. Versions
// 0x201 to 0x5FF are accepted. Major version 2 always gets 12 bits; later ones get 12 bits up to
// 4086 clusters and 16 from 4087.
int ChooseFatWidth(uint16_t version, uint32_t dataClusters) {
  if (version <= 0x200 || version >= 0x600) {
    throw RunExit{{"DOS version " + DecimalText(version >> 8) + "." + DecimalText(version & 0xFF) +
                   " unsupported"},
                  1};
  }
  if (version >> 8 == 2) return 12;
  return dataClusters < 4087 ? 12 : 16;
}

// Two entries are added because the FAT begins with entries 0 and 1, which belong to no cluster.
// For 2847 clusters, 12 bits need 34188 and 9 sectors of 512 bytes hold 36864; 16 bits would need
// 45584 and fail.
bool CheckFatWidth(const DriveGeometry& g) {
  uint64_t neededBits = (static_cast<uint64_t>(g.dataClusters) + 2) * g.fatBits;
  uint64_t heldBits = static_cast<uint64_t>(g.bytesPerSector) * g.sectorsPerFat * 8;
  return neededBits <= heldBits;
}

// A directory is known by its first cluster. The first claim stands: the same directory may claim
// again, so it can be read twice, while another one is refused.
bool DirectoryClusters::Claim(char drive, uint32_t cluster, uint32_t directory) {
  uint64_t key = static_cast<uint64_t>(static_cast<uint8_t>(drive)) << 32 | cluster;
  auto [it, added] = owners_.try_emplace(key, directory);
  return added || it->second == directory;
}

// The directory number always takes four bytes, so the name starts at a fixed place and different
// keys cannot coincide.
std::string DirectoryClusters::Key(char drive, uint32_t directory, const std::string& name) {
  std::string key(1, drive);
  for (int shift = 0; shift < 32; shift += 8) key += static_cast<char>(directory >> shift);
  return key + name;
}

// The first cluster noted for a name stays; later notes do not replace it.
void DirectoryClusters::NoteSubdirectory(char drive, uint32_t directory, const std::string& name,
                                         uint32_t cluster) {
  // Enough for the subdirectories of any real disk; past it, the ways are read as they stand.
  constexpr size_t kMostNoted = 1 << 20;
  if (subdirectories_.size() < kMostNoted) {
    subdirectories_.try_emplace(Key(drive, directory, name), cluster);
  }
}

bool DirectoryClusters::FindSubdirectory(char drive, uint32_t directory, const std::string& name,
                                         uint32_t& cluster) const {
  auto it = subdirectories_.find(Key(drive, directory, name));
  if (it == subdirectories_.end()) return false;
  cluster = it->second;
  return true;
}

int DirectoryReader::Open(uint64_t largestFreeBlock) {
  status_ = kStatusOk;
  if (!ReadDriveParameters(dos_, drive_, geometry_)) return status_ = kStatusNoParameterBlock;
  if (largestFreeBlock < geometry_.clusterBytes) return status_ = kStatusNoMemory;
  // One cluster is also enough for the root, which is read a sector at a time.
  buffer_.assign(geometry_.clusterBytes, 0);
  geometry_.fatBits = ChooseFatWidth(dos_.Version(), geometry_.dataClusters);
  if (!CheckFatWidth(geometry_)) return status_ = kStatusFatWidth;
  inSubdirectory_ = false;
  chainEnded_ = false;
  // One before the root, because the first read steps forward before it looks.
  currentSector_ = geometry_.rootFirstSector - 1;
  pendingSector_ = 0;
  blockEnd_ = true;
  return status_;
}

// Swapping with empty vectors gives the memory back, which clear() need not do. Open has to run
// again before the next read.
void DirectoryReader::Close() {
  std::vector<uint8_t>().swap(buffer_);
  std::vector<bool>().swap(passed_);
}

uint32_t DirectoryReader::blockEntries() const {
  return (inSubdirectory_ ? geometry_.clusterBytes : geometry_.bytesPerSector) / kEntryBytes;
}

uint16_t DirectoryReader::ReadFatEntry(uint32_t offset) {
  uint32_t bps = geometry_.bytesPerSector;
  uint32_t sector = geometry_.reservedSectors + offset / bps;
  uint32_t position = offset % bps;
  // Every lookup reads its sectors again: the FAT is not kept.
  std::vector<uint8_t> bytes(2 * static_cast<size_t>(bps));
  // A 12-bit entry can cross a sector boundary: cluster 341 starts at byte 511, the last of a
  // 512-byte sector, so the next sector is read too.
  uint32_t count = position == bps - 1 ? 2 : 1;
  for (uint32_t i = 0; i < count; ++i) {
    if (!dos_.ReadSectors(drive_, sector + i, 1, bytes.data() + i * bps)) {
      throw RunExit{{std::string("Error reading FAT of drive ") + drive_ + ": at sector " +
                     DecimalText(sector + i) + " - aborting."},
                    1};
    }
  }
  return le16(&bytes[position]);
}

// Takes the first sector of a cluster and gives that of the next one in the chain, or 0 at its
// end. With data from sector 33 and 2 sectors per cluster, sector 37 is cluster 4.
uint32_t DirectoryReader::NextClusterSector(uint32_t sector) {
  const DriveGeometry& g = geometry_;
  uint32_t cluster = (sector - g.firstDataSector) / g.sectorsPerCluster + 2;
  uint32_t value;
  uint32_t lastUsable;
  if (g.fatBits == 12) {
    // Two 12-bit entries share three bytes: cluster 4 is the low 12 bits at byte 6, cluster 5 the
    // high 12 bits at byte 7.
    uint16_t pair = ReadFatEntry(cluster + cluster / 2);
    value = cluster & 1 ? pair >> 4 : pair & 0x0FFF;
    lastUsable = 0x0FEF;
  } else {
    value = ReadFatEntry(cluster * 2);
    lastUsable = 0xFFEF;
  }
  // Free, reserved, bad and end marks end the chain; so does a cluster past the disk or one
  // the chain has already passed.
  if (value < 2 || value > lastUsable || value > g.highestCluster) return 0;
  // Without this mark, a chain that loops back on itself would be read round and round.
  if (value < passed_.size()) {
    if (passed_[value]) return 0;
    passed_[value] = true;
  }
  if (clusters_ && !clusters_->Claim(drive_, value, directory_)) return 0;
  return (value - 2) * g.sectorsPerCluster + g.firstDataSector;
}

// Takes effect at the next ReadNextDirectoryBlock. A first cluster that is out of range or owned
// by another directory is not reported here; that read then finds no more blocks.
void DirectoryReader::EnterSubdirectory(uint32_t firstCluster) {
  inSubdirectory_ = true;
  pendingSector_ = 0;
  chainEnded_ = firstCluster < 2 || firstCluster > geometry_.highestCluster;
  directory_ = firstCluster;
  subdirectoryEntries_ = 0;
  if (!chainEnded_ && clusters_) {
    chainEnded_ = !clusters_->Claim(drive_, firstCluster, firstCluster);
  }
  if (chainEnded_) return;
  passed_.assign(static_cast<size_t>(geometry_.highestCluster) + 1, false);
  passed_[firstCluster] = true;
  // The first cluster is known without the FAT, so its sector waits here for the next read.
  pendingSector_ = (firstCluster - 2) * geometry_.sectorsPerCluster + geometry_.firstDataSector;
  chainEnded_ = pendingSector_ == 0;
}

// Sector 0 stands for "no further block" in every branch. The root advances by sectors up to its
// fixed end, a subdirectory by whole clusters along its chain.
bool DirectoryReader::ReadNextDirectoryBlock() {
  status_ = kStatusOk;
  if (pendingSector_ != 0) {
    currentSector_ = pendingSector_;
    pendingSector_ = 0;
  } else if (chainEnded_) {
    currentSector_ = 0;
  } else if (!inSubdirectory_) {
    ++currentSector_;
    if (currentSector_ < geometry_.rootFirstSector || currentSector_ > geometry_.rootLastSector) {
      currentSector_ = 0;
    }
  } else if (subdirectoryEntries_ >= kMaxDirectoryEntries) {
    currentSector_ = 0;
  } else {
    currentSector_ = NextClusterSector(currentSector_);
  }
  if (currentSector_ == 0) {
    status_ = kStatusNoMore;
    blockEnd_ = true;
    return false;
  }
  uint32_t count = inSubdirectory_ ? geometry_.sectorsPerCluster : 1;
  // A failed read keeps currentSector_, so a further call goes on with the block after it.
  if (!dos_.ReadSectors(drive_, currentSector_, count, buffer_.data())) {
    status_ = kStatusReadError;
    blockEnd_ = true;
    return false;
  }
  if (inSubdirectory_) subdirectoryEntries_ += blockEntries();
  entryIndex_ = 0;
  blockEnd_ = false;
  return true;
}

// Gives an all-zero entry when no block is loaded or it is used up. blockEnd_ turns true together
// with the last entry, not one call later.
DirectoryReader::RawEntry DirectoryReader::NextRawEntry() {
  RawEntry entry{};
  if (blockEnd_) return entry;
  std::memcpy(entry.data(), buffer_.data() + static_cast<size_t>(entryIndex_) * kEntryBytes,
              kEntryBytes);
  ++entryIndex_;
  blockEnd_ = entryIndex_ >= blockEntries();
  return entry;
}

}  // namespace vls::erased
