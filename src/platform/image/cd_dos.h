#pragma once
// The DOS services of one drive served from a CD image, as a CD-ROM driver gave them to DOS:
// the primary volume descriptor's tree (no Joliet, no Rock Ridge), every entry read-only,
// names shown as 8.3 names by the rules of host names (an alias where an identifier is no 8.3
// name or two give the same one), the recording times as recorded, the volume label, no serial
// number, no free space, no drive parameter block, and files read through their extents.
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dos.h"
#include "platform/image/image_paths.h"
#include "platform/image/recent_directories.h"
#include "platform/image/iso_volume.h"

namespace vls::platform {

class CdDos : public Dos {
 public:
  CdDos(char letter, std::unique_ptr<IsoVolume> volume);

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
  // True for a directory whose extent overlaps that of a directory on its own path, or of one
  // a walk has already been let into (a directory that stands twice, or two records that
  // share their data), so that a damaged disc can neither make a tree walk loop nor read the
  // same sectors as many directories. The first question about a directory lets it in.
  bool IsLinkedDirectory(const std::string& path) override;
  std::string ShortNameOf(const std::string& dir, const std::string& typed) override;
  void KeepLongNames(bool keep) override { keepLongNames_ = keep; }

 private:
  // One entry of a directory, as the listing sees it.
  struct Entry {
    std::string name;        // the 8.3 name, upper case code page 437
    std::string fcb;         // its 11-character form, for matching
    std::string identifier;  // as presented: a file's ";" and version and a trailing "." dropped
    std::string upperIdentifier;  // in upper case, where that is not the 8.3 name
    uint8_t attr = 0;
    uint32_t time = 0;
    uint64_t size = 0;
    bool interleaved = false;
    IsoExtent extent;  // a directory's extent, or a file's first
    // The further extents of a file recorded in several, in ReadDirectory::moreExtents.
    uint32_t moreFirst = 0;
    uint32_t moreCount = 0;
  };
  // A directory read: "." and ".." first (not in the root), then its entries in the order
  // their records stand.
  struct ReadDirectory {
    IsoExtent extent;
    std::vector<Entry> entries;
    std::vector<IsoExtent> moreExtents;
    // Indexes of the entries by 8.3 name and by identifier in upper case (the first of several
    // that share one), made at the first lookup in a large directory.
    mutable bool indexed = false;
    mutable std::unordered_map<std::string, size_t> byName;
    mutable std::unordered_map<std::string, size_t> byIdentifier;
  };
  // A path brought to its directories: the 8.3 names along it and the extent of each level,
  // the root first.
  using Located = ImagePaths<IsoExtent>::Located;
  class Search;

  bool Components(const std::string& path, std::vector<std::string>& parts) const {
    return paths_.Components(path, parts);
  }
  bool Resolve(const std::vector<std::string>& parts, Located& out);
  // The subdirectory `part` names in the directory of `extent`: its 8.3 name and extent.
  bool Subdirectory(const IsoExtent& extent, const std::string& part, std::string& name,
                    IsoExtent& child);
  // The directory of `extent`, from the few read last when it is one of them.
  std::shared_ptr<const ReadDirectory> Read(const IsoExtent& extent);
  std::shared_ptr<ReadDirectory> Build(const IsoExtent& extent) const;
  // The entry `name` (a DOS name, no wildcards) stands for in `dir`: its 8.3 name, or else its
  // identifier, in any case. nullptr when none.
  static const Entry* Lookup(const ReadDirectory& dir, const std::string& name);
  // The entry of that 8.3 name; nullptr when none.
  static const Entry* LookupName(const ReadDirectory& dir, const std::string& name);
  // The directory and entry a path names, for Open and FileExists.
  bool LookupPath(const std::string& path, std::shared_ptr<const ReadDirectory>& dir,
                  const Entry*& entry);
  int Find(const std::string& pattern, uint8_t mask, FindState& state, FindRecord& out,
           bool directoriesOnly);
  // The volume label as a find record gives it ("NAME.EXT" of the first 11 characters of the
  // volume identifier); empty when the disc has none.
  std::string LabelName() const;

  std::shared_ptr<IsoVolume> volume_;
  ImagePaths<IsoExtent> paths_;
  bool keepLongNames_ = false;
  // The extents of the directories a walk has been let into, by first byte.
  std::map<uint64_t, uint64_t> entered_;
  RecentDirectories<ReadDirectory> recent_;
};

// True when the file `image` holds a CD image (see IsoVolume::Recognise).
bool IsCdImage(File& image);
// The CD image `image` as drive `letter`; nullptr when it cannot be read.
std::unique_ptr<Dos> OpenCdDrive(char letter, std::unique_ptr<File> image);

}  // namespace vls::platform
