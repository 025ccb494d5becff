#pragma once
// The low layer of the erased-entry search: the layout of a FAT12 or FAT16 drive from its
// drive parameter block, the width of its FAT, cluster chains followed through the FAT, and a
// directory's raw 32-byte entries block by block (single sectors of the root area, whole
// clusters of a subdirectory). Everything is read with absolute sector reads; nothing is
// ever written.
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dos.h"

namespace vls::erased {

// Status codes of the search that arise in this layer.
enum ErasedStatus : int {
  kStatusOk = 0,
  kStatusNoMore = 2,
  kStatusPathNotFound = 3,
  kStatusNoParameterBlock = 157,
  kStatusReadError = 158,
  kStatusNoMemory = 203,
  kStatusBadPath = 253,
  kStatusFatWidth = 255,
};

struct DriveGeometry {
  uint16_t bytesPerSector = 0;
  uint16_t sectorsPerCluster = 0;  // the block holds the highest sector of a cluster, one less
  uint16_t reservedSectors = 0;    // the first FAT starts here
  uint8_t fatCount = 0;
  uint16_t firstDataSector = 0;  // the sector of cluster 2
  uint16_t highestCluster = 0;   // data clusters + 1
  uint16_t sectorsPerFat = 0;
  // Derived once per search.
  uint32_t clusterBytes = 0;
  uint32_t rootFirstSector = 0;
  uint32_t rootLastSector = 0;
  uint32_t dataClusters = 0;
  int fatBits = 0;
};

// Fills `geometry` from the drive parameter block of `drive` (DOS 4 layout) with the derived
// values but the FAT width; false when the drive has none, or one that no FAT disk has.
bool ReadDriveParameters(platform::Dos& dos, char drive, DriveGeometry& geometry);
// The FAT width DOS `version` (major * 256 + minor) gives a disk of `dataClusters`: 12 bits
// under DOS 2, else 12 below 4087 clusters and 16 from there. Only versions above 2.00 and
// below 6.00 are known to this search: any other ends the run with the unsupported-version
// line.
int ChooseFatWidth(uint16_t version, uint32_t dataClusters);
// True when the FAT's sectors hold an entry of the chosen width for every cluster and for the
// two reserved entries in front.
bool CheckFatWidth(const DriveGeometry& geometry);

// What the searches of one run learn of a drive's directories. Which directory each cluster
// read as part of a subdirectory belongs to: a cluster read as part of one directory is not
// read as part of another, so that where the chains of two directories run together on a
// damaged disk, the second one ends there, and the work of the search over every directory of
// a tree is bounded by the disk. And where the subdirectories of the directories listed start,
// so that the way to a directory below them is not read again for each one.
class DirectoryClusters {
 public:
  // The directory a subdirectory's name is found in when it is the root area.
  static constexpr uint32_t kRootArea = 0xFFFFFFFF;

  // True when `cluster` of `drive` may be read as part of the directory that starts at
  // cluster `directory`; from then on it belongs to that directory.
  bool Claim(char drive, uint32_t cluster, uint32_t directory);
  // Notes the first cluster of the subdirectory `name` of `directory` (a first cluster, or
  // kRootArea), unless one of that name was noted there before: the first one in the
  // directory is the one its name leads to.
  void NoteSubdirectory(char drive, uint32_t directory, const std::string& name, uint32_t cluster);
  // The first cluster noted for the subdirectory `name` of `directory`; false when none is.
  bool FindSubdirectory(char drive, uint32_t directory, const std::string& name,
                        uint32_t& cluster) const;

 private:
  static std::string Key(char drive, uint32_t directory, const std::string& name);

  std::unordered_map<uint64_t, uint32_t> owners_;  // by drive and cluster
  std::unordered_map<std::string, uint32_t> subdirectories_;
};

// One walk through a drive's directories: the root area first, then (once EnterSubdirectory
// has been called) the clusters of a subdirectory's chain, at most the 65536 entries a FAT
// directory holds. With `clusters`, a subdirectory's chain ends where it reaches a cluster that
// another directory's chain has read, as the directories of the live listing do.
class DirectoryReader {
 public:
  using RawEntry = std::array<uint8_t, 32>;

  DirectoryReader(platform::Dos& dos, char drive, DirectoryClusters* clusters = nullptr)
      : dos_(dos), drive_(drive), clusters_(clusters) {}

  // The opening steps: drive parameters, the cluster buffer, FAT width and its check, root
  // mode. Returns the status (0 when open). May end the run (unsupported DOS version).
  int Open(uint64_t largestFreeBlock);
  // Releases the buffer; safe to call at any time, also twice.
  void Close();

  // Loads the next block of the directory. False at the end of the directory (status 2) or
  // when the block cannot be read (status 158, failedSector() names it).
  bool ReadNextDirectoryBlock();
  // Copies the next entry of the block; blockEnd() is true once the last one has been taken.
  RawEntry NextRawEntry();
  bool blockEnd() const { return blockEnd_; }
  // The entries of the block in the buffer, from its first one.
  const std::vector<uint8_t>& block() const { return buffer_; }
  uint32_t blockEntries() const;

  // Makes the subdirectory starting at `firstCluster` the next block to read. A cluster that
  // is not on the disk gives an empty directory.
  void EnterSubdirectory(uint32_t firstCluster);
  // The first sector of the cluster after the one starting at `sector`, or 0 where the chain
  // ends (an end mark, a free or bad cluster, a number past the disk, a cluster the chain has
  // passed before).
  uint32_t NextClusterSector(uint32_t sector);
  // The 16-bit value at byte `offset` of the first FAT. A FAT sector that cannot be read ends
  // the run.
  uint16_t ReadFatEntry(uint32_t offset);

  int status() const { return status_; }
  uint32_t failedSector() const { return currentSector_; }
  const DriveGeometry& geometry() const { return geometry_; }

 private:
  platform::Dos& dos_;
  char drive_;
  DirectoryClusters* clusters_;
  uint32_t directory_ = 0;  // the first cluster of the subdirectory being read
  DriveGeometry geometry_;
  std::vector<uint8_t> buffer_;
  uint32_t currentSector_ = 0;  // first sector of the block in the buffer; 0 for none
  uint32_t pendingSector_ = 0;  // when nonzero, the next block starts here
  bool inSubdirectory_ = false;
  bool chainEnded_ = false;  // the subdirectory entered has no cluster on the disk
  uint32_t subdirectoryEntries_ = 0;  // the entries of the subdirectory's blocks read so far
  uint32_t entryIndex_ = 0;
  bool blockEnd_ = true;
  int status_ = kStatusOk;
  // The clusters the subdirectory's chain has passed, so that a chain that loops ends.
  std::vector<bool> passed_;
};

}  // namespace vls::erased
