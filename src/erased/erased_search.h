#pragma once
// Find first and find next over a FAT12 or FAT16 directory read sector by sector, so that the
// entries DOS no longer shows come back too: every named entry in the order it stands on the
// disk, erased ones marked with a first character of 0x05. Failures are status codes; the
// search knows nothing of the listing's filters, columns or languages.
#include <cstdint>
#include <memory>
#include <string>

#include "erased/disk_geometry.h"
#include "platform/dos.h"
#include "platform/memory.h"

namespace vls::erased {

// The record a search fills: the same fields as a find-first record.
using FoundEntry = platform::FindRecord;

// The first character of the name of an erased entry.
constexpr char kErasedMarker = 0x05;

// True for the 180 bytes a name may hold: ! # $ % & ' ( ) - 0-9 @ A-Z ^ _ ` } ~ and every
// byte from 0x7F on.
bool IsNameCharacter(uint8_t c);
// The name of a 32-byte directory entry: empty for an entry that names nothing, "." and ".."
// for the dot entries, the erased marker in front of an erased entry's name. Bytes that are
// no name characters (the padding blanks among them) are left out.
std::string DecodeEntryName(const uint8_t* entry);

class ErasedSearch {
 public:
  // `clusters`, when given, is the run's record of the clusters the searches have read as
  // parts of directories (see DirectoryClusters).
  explicit ErasedSearch(platform::Dos& dos, uint64_t largestFreeBlock = platform::kLargestFreeBlock,
                        DirectoryClusters* clusters = nullptr)
      : dos_(dos), largestFreeBlock_(largestFreeBlock), clusters_(clusters) {}
  ~ErasedSearch() { Close(); }
  ErasedSearch(const ErasedSearch&) = delete;
  ErasedSearch& operator=(const ErasedSearch&) = delete;

  // Positions the search before the first entry of the directory of `path` (a DOS path of a
  // pattern, such as "A:\GAMES\*.*"), for entries whose attribute is 0 or shares a bit with
  // `mask`. Returns the status: 0, 2 (a directory on the path is not there by name), 3, 157,
  // 158, 203, 253 or 255. May end the run (an unsupported DOS version, an unreadable FAT).
  int Open(const std::string& path, uint16_t mask);
  // The first, then the next accepted entry: status 0 (`out` filled), 2 (no more) or 158.
  int FindFirst(FoundEntry& out);
  int FindNext(FoundEntry& out);
  // Releases the cluster buffer; safe after any outcome.
  void Close() { reader_.reset(); }

  int status() const { return status_; }
  // The line that reports the current status for the search path `path`.
  std::string ErrorLine(const std::string& path) const;

 private:
  int Scan(FoundEntry& out, bool restOfBlock);
  bool Accepted(const uint8_t* entry, FoundEntry& out) const;
  // Follows the directories of `below` ("GAMES\OLD\") from the root block by block.
  int WalkPath(const std::string& below);
  bool FindComponent(const std::string& component, uint32_t& cluster) const;
  // True for an entry that a path can lead through.
  static bool IsSubdirectory(const uint8_t* entry);
  // Notes a subdirectory entry of the directory listed in the run's record.
  void NoteSubdirectory(const uint8_t* entry);
  // The reader's status, with the sector that failed kept for the error line.
  int ReaderStatus();

  platform::Dos& dos_;
  uint64_t largestFreeBlock_;
  DirectoryClusters* clusters_;
  // The first cluster of the directory the search is in (kRootArea for the root area).
  uint32_t listed_ = DirectoryClusters::kRootArea;
  std::unique_ptr<DirectoryReader> reader_;
  char drive_ = 0;
  uint16_t mask_ = 0;
  std::string pattern_;  // "NAME.EXT" with wildcards
  int status_ = kStatusOk;
  uint32_t failedSector_ = 0;
};

}  // namespace vls::erased
