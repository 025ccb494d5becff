#pragma once
// The DOS services of one drive served from a FAT disk image: find first and next with DOS's
// rules over the image's own directories, the current directory of the drive, the volume
// label, serial number and free space the image records, files read through their cluster
// chains, and (FAT12 and FAT16 only) the drive parameter block and absolute sector reads that
// the erased-entry search needs. Stamps are given as stored: a FAT stamp is local time.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dos.h"
#include "platform/image/fat_volume.h"
#include "platform/image/image_paths.h"
#include "platform/image/recent_directories.h"
#include "platform/image/sector_cache.h"

namespace vls::platform {

class ImageDos : public Dos {
 public:
  ImageDos(char letter, std::unique_ptr<FatVolume> volume);

  char CurrentDrive() const override { return paths_.letter(); }
  bool CurrentDirectory(char drive, std::string& out) override;
  bool ChangeDirectory(const std::string& path) override;
  std::string FullPath(const std::string& path) override;
  int FindFirst(const std::string& pattern, uint8_t mask, FindState& state,
                FindRecord& out) override;
  int FindSubdirectories(const std::string& pattern, uint8_t mask, FindState& state,
                         FindRecord& out) override;
  bool FreeSpace(char drive, DiskSpace& out) override;
  bool VolumeSerial(char drive, uint32_t& serial) override;
  std::unique_ptr<File> Open(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  // True for a directory whose clusters are those of a directory on its own path, or of one
  // that a walk has already been let into (a cross-linked directory, an entry that stands
  // twice in its directory, another entry that names no cluster, all of which stand for one
  // empty directory), so that a damaged disk can neither make a tree walk loop nor list one
  // directory many times. The first question about a directory lets it in.
  bool IsLinkedDirectory(const std::string& path) override;
  // The 8.3 name of the entry of `dir` that `typed` names: its 8.3 name, else its long name
  // exactly, else its long name in any case.
  std::string ShortNameOf(const std::string& dir, const std::string& typed) override;
  void KeepLongNames(bool keep) override { keepLongNames_ = keep; }
  bool DriveParameters(char drive, std::vector<uint8_t>& block) override;
  bool ReadSectors(char drive, uint32_t first, uint32_t count, void* buffer) override;

 private:
  // One live entry of a directory, decoded.
  struct Entry {
    std::string name;  // "NAME.EXT" as stored, 0x05 given back as 0xE5
    uint8_t attr = 0;
    uint32_t time = 0;
    uint32_t size = 0;
    uint32_t cluster = 0;
  };
  // One live entry as stored, with its 11-character form for matching (upper case, 0x05
  // given back as 0xE5).
  struct StoredEntry {
    const uint8_t* bytes;
    std::string_view fcb;
    uint8_t attr() const { return bytes[11]; }
  };
  // A directory read and sorted into its live entries.
  struct ReadDirectory {
    DirectoryId id = 0;
    std::vector<uint8_t> bytes;
    std::vector<size_t> live;  // offsets of the live entries in `bytes`
    std::string fcbs;          // their 11-character forms, one after the other
    // A large directory's first live entry (not a label) of each 11-character form, by that
    // form, so that looking up each of its names costs no pass over all of them.
    std::unordered_map<std::string_view, size_t> byName;
  };
  // Fills `byName` for a directory of many entries.
  static void IndexNames(ReadDirectory& dir);
  // A path brought to its directories: the names as the image spells them and the directory
  // of each level, the root first.
  using Located = ImagePaths<DirectoryId>::Located;

  // The components of a DOS path against the current directory; false for another drive.
  bool Components(const std::string& path, std::vector<std::string>& parts) const {
    return paths_.Components(path, parts);
  }
  // Follows `parts` from the root, every one a directory; false when one is missing. `out`
  // holds as much of the path as was found.
  bool Resolve(const std::vector<std::string>& parts, Located& out);
  // The subdirectory `part` names in `dir`: its name as stored and its directory.
  bool Subdirectory(DirectoryId dir, const std::string& part, std::string& name,
                    DirectoryId& child);
  // The directory `id`, from the few read last when it is one of them: a listing asks for the
  // same directories again and again (its path, its description files, its subdirectories).
  std::shared_ptr<const ReadDirectory> Read(DirectoryId id);
  // Calls `visit` with each live entry of `dir` in directory order, until it returns false.
  template <typename Visit>
  void ForEachEntry(DirectoryId dir, Visit visit);
  Entry Decode(const StoredEntry& stored) const;
  // A search of one directory read, its records decoded as they are asked for.
  class Search;
  // The live entry named `name` (no wildcards) in `dir`, labels left out: the entry of that
  // 8.3 name, else the one of that long name in any case.
  bool Lookup(DirectoryId dir, const std::string& name, Entry& out);
  // The long name of the `index`th live entry of `dir` (UTF-8): the name its long-name pieces
  // spell, or the 8.3 name in the small letters its case bits ask for; empty when neither.
  static std::string LongNameOf(const ReadDirectory& dir, size_t index);
  // The first live entry of `dir` whose long name is `wanted`, labels left out.
  bool FindLongName(DirectoryId dir, const std::function<bool(const std::string&)>& wanted,
                    Entry& out);
  // The entry whose long name, in code page 437 and upper case, is the DOS name `name`.
  bool LookupLongName(DirectoryId dir, const std::string& name, Entry& out);
  // The entry a path names, for Open and FileExists.
  bool LookupPath(const std::string& path, Entry& out);
  DirectoryId DirectoryOf(const Entry& entry) const;
  int Find(const std::string& pattern, uint8_t mask, FindState& state, FindRecord& out,
           bool directoriesOnly);

  std::shared_ptr<FatVolume> volume_;
  ImagePaths<DirectoryId> paths_;
  bool keepLongNames_ = false;
  // The directories a walk has been let into.
  std::set<DirectoryId> entered_;
  RecentDirectories<ReadDirectory> recent_;
  // The sectors that absolute sector reads gave last.
  SectorCache sectors_;
};

// The image file `imagePath` as drive `letter`, opened read-only; nullptr when it holds no FAT
// volume that can be read.
std::unique_ptr<Dos> OpenImageDrive(char letter, const std::string& imagePath);
// The same over an image already open (tests and fuzz targets use memory files).
std::unique_ptr<Dos> OpenImageDrive(char letter, std::unique_ptr<File> image);

}  // namespace vls::platform
