#pragma once
// The DOS services the lister relies on: drives and their current directories, find first and
// find next, free space, volume serial numbers and read-only files. The listing sees DOS paths
// ("C:\WORK\*.*") and 8.3 names in code page 437 only; how a drive is backed (a host directory,
// a disk image) stays behind this interface.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace vls::platform {

// DOS attribute bits.
enum Attr : uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolume = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

// DOS error codes that callers tell apart.
enum DosError : int {
  kErrNone = 0,
  kErrFileNotFound = 2,
  kErrPathNotFound = 3,
  kErrInvalidDrive = 15,
  kErrNoMoreFiles = 18,
};

// One entry as find first / find next deliver it.
struct FindRecord {
  uint8_t attr = 0;
  uint32_t time = 0;  // DOS packed: date in the high 16 bits, time in the low 16
  int64_t size = 0;
  std::string name;  // "NAME.EXT", upper case code page 437, at most 12 characters
  // The entry's own name on its drive, in UTF-8, while long names are kept
  // (Dos::KeepLongNames): the host name on a host drive, the name of the long-name entries on
  // a FAT image, the identifier on a CD image. Empty when the entry has none, or long names
  // are not kept.
  std::string longName;
};

// Makes the text the listing writes for an entry, appended to `out`; false, with nothing
// appended, for an entry the listing must see for itself. Runs on the threads that read
// directories ahead, so it may hold nothing that changes while the run goes on.
using EntryLineMaker = std::function<bool(const FindRecord& record, std::string& out)>;

// Entries that follow each other in a search, with the text made for each of them.
struct MadeLines {
  std::string_view text;  // the entries' texts back to back
  size_t count = 0;       // how many entries
  int64_t fileBytes = 0;  // the sizes of the files among them
};

// A search whose records are still being read when find first returns, so that a backend can
// read ahead while the caller works on the records it has.
class FindSource {
 public:
  virtual ~FindSource() = default;
  // kErrNone and the next record, or kErrNoMoreFiles.
  virtual int Next(FindRecord& out) = 0;
  // Where the record Next gave last stands in the search, a number Again takes back.
  virtual uint32_t Place() const = 0;
  // The record at `place` once more, as Next gave it; false when the search has none there.
  virtual bool Again(uint32_t place, FindRecord& out) const = 0;
  // Whether the directory Next gave last is reached through a symbolic link on the host, into
  // `linked`; false when the search cannot tell without looking the entry up by its path.
  virtual bool Linked(bool& /*linked*/) const { return false; }
  // From where the search stands, up to `most` of the entries that follow, as long as each
  // has its text made (Dos::MakeEntryLines) and would be given; the search moves past them.
  // False when the next entry has none.
  virtual bool Made(size_t /*most*/, MadeLines& /*out*/) { return false; }
};

// The search state that DOS keeps between find first and find next. A backend either fills
// `matches` at find first or sets `source`; copies of a state share its source.
struct FindState {
  std::vector<FindRecord> matches;
  size_t next = 0;
  std::shared_ptr<FindSource> source;
};

struct DiskSpace {
  uint64_t freeBytes = 0;
  uint64_t totalBytes = 0;
  uint32_t clusterSize = 0;  // bytes per cluster
};

class Dos {
 public:
  virtual ~Dos() = default;

  // The current drive letter, upper case.
  virtual char CurrentDrive() const = 0;
  // The current directory of `drive` as "C:\DIR\SUB" ("C:\" at the root); false when the
  // drive does not exist or cannot be read.
  virtual bool CurrentDirectory(char drive, std::string& out) = 0;
  // DOS CHDIR: makes `path` (any DOS path) the current directory of its drive. False when it
  // names no directory.
  virtual bool ChangeDirectory(const std::string& path) = 0;
  // The absolute form of a DOS path: drive letter, colon, root-based directory with "." and ".."
  // resolved against the drive's current directory; no existence check. Empty for a drive that
  // does not exist.
  virtual std::string FullPath(const std::string& path) = 0;

  // Find first with DOS's rules: `pattern` is a DOS path whose last component may hold "*" and
  // "?"; entries with hidden, system or directory bits come only when `mask` has them; the
  // volume label only when `mask` asks for it. Returns kErrNone and the first record, or an
  // error code (kErrFileNotFound, kErrPathNotFound, kErrNoMoreFiles, kErrInvalidDrive).
  virtual int FindFirst(const std::string& pattern, uint8_t mask, FindState& state,
                        FindRecord& out) = 0;
  // Find first for a search that only wants directories (the tree walk): like FindFirst, but
  // entries that are certainly no directory may be left out, and a directory's record needs
  // to carry only its name and its directory, hidden and system bits, so the search costs
  // less.
  virtual int FindSubdirectories(const std::string& pattern, uint8_t mask, FindState& state,
                                 FindRecord& out) {
    return FindFirst(pattern, mask, state, out);
  }
  // Find next: kErrNone and the next record, or kErrNoMoreFiles.
  int FindNext(FindState& state, FindRecord& out) {
    if (state.source) return state.source->Next(out);
    if (state.next >= state.matches.size()) return kErrNoMoreFiles;
    out = state.matches[state.next++];
    return kErrNone;
  }
  // Where the record that find first or find next gave last stands in its search: a caller
  // that holds many records (a sort) keeps this number and has the record again by FindAgain,
  // rather than a copy of each.
  static uint32_t FindPlace(const FindState& state) {
    return state.source ? state.source->Place() : static_cast<uint32_t>(state.next - 1);
  }
  // Whether the directory that find first or find next gave last is reached through a
  // symbolic link (see IsLinkedDirectory), as the search knows without a look-up; false when
  // it does not know, and IsLinkedDirectory must be asked.
  static bool FoundLinked(const FindState& state, bool& linked) {
    return state.source && state.source->Linked(linked);
  }
  // Up to `most` entries that follow in the search with their text made ahead, taken past
  // (FindSource::Made); false when the next entry has none.
  static bool FindMade(FindState& state, size_t most, MadeLines& out) {
    return state.source && state.source->Made(most, out);
  }
  // The record at `place` of the search once more; false when it has none there.
  static bool FindAgain(const FindState& state, uint32_t place, FindRecord& out) {
    if (state.source) return state.source->Again(place, out);
    if (place >= state.matches.size()) return false;
    out = state.matches[place];
    return true;
  }

  // Free and total space of a drive; false when the drive cannot be read.
  virtual bool FreeSpace(char drive, DiskSpace& out) = 0;
  // Free and total space of the disk that really holds `directory`, which may differ from its
  // drive's when disks are joined or mounted below it (/JOIN).
  virtual bool FreeSpaceOf(const std::string& directory, DiskSpace& out) {
    return !directory.empty() && FreeSpace(directory[0], out);
  }
  // The volume serial number; false when the drive has none or cannot be read.
  virtual bool VolumeSerial(char drive, uint32_t& serial) = 0;

  // Opens a regular file read-only; nullptr when it is missing, is a directory, or is not a
  // regular file (a FIFO, socket or device is never opened).
  virtual std::unique_ptr<File> Open(const std::string& path) = 0;
  // DOS's file-exists test: the entry's attributes can be read and it is neither a directory
  // nor a volume label.
  virtual bool FileExists(const std::string& path) = 0;
  // FileExists of each of `names` (plain names) in `directory`, a path that ends where a
  // name begins ("C:\DOS\"): bit i for names[i], of at most 32.
  virtual uint32_t FilesExistIn(const std::string& directory,
                                const std::vector<const char*>& names) {
    uint32_t found = 0;
    std::string path;
    for (size_t i = 0; i < names.size() && i < 32; ++i) {
      path.assign(directory);
      path += names[i];
      if (FileExists(path)) found |= uint32_t{1} << i;
    }
    return found;
  }
  // True when the directory `path` is reached through a symbolic link on the host, so that a
  // tree walk never enters it.
  virtual bool IsLinkedDirectory(const std::string& path) = 0;

  // The DOS path under which the host path `hostPath` (absolute, its folders without links,
  // "." or "..") is seen: the drive whose root is the deepest one holding it, then each
  // component's 8.3 name. False when no host drive holds it or a component is not there.
  virtual bool DosPathOfHost(const std::string& /*hostPath*/, std::string& /*dosPath*/) {
    return false;
  }
  // The 8.3 name of the entry of the directory `dir` (a DOS path; "" or "C:" for the current
  // directory) that `typed`, a name as the host writes it (UTF-8, any case), stands for: the
  // entry that has it as its 8.3 name, else the one whose host name it is exactly, else the one
  // whose host name it is ignoring case. Empty when it names none or the drive keeps no host
  // names.
  virtual std::string ShortNameOf(const std::string& /*dir*/, const std::string& /*typed*/) {
    return {};
  }

  // The host path that the DOS path `path` names on a drive served from host directories
  // ("D:\W\CMAKEL~1.TXT" -> "/srv/w/CMakeLists.txt"); false on any other drive, or when it
  // names nothing there.
  virtual bool HostPath(const std::string& /*path*/, std::string& /*hostPath*/) { return false; }

  // The drive that serves the disk image `hostPath` (a host path of a regular file or a block
  // device) for a command-line path that runs into it: the letter a drive variable maps to
  // it, else a drive made for it on the first letter from D: to Z: that no variable maps.
  // 0 when it holds no disk that can be read, or no letter is left.
  virtual char DriveOfImage(const std::string& /*hostPath*/) { return 0; }

  // From now on, find records carry each entry's long name (FindRecord::longName). Off at
  // the start of a run, since most listings never show one.
  virtual void KeepLongNames(bool /*keep*/) {}
  // From now on, directories read ahead carry the text `maker` makes for each entry, for
  // FindMade to give; nullptr stops that. A backend that reads nothing ahead ignores it.
  virtual void MakeEntryLines(std::shared_ptr<const EntryLineMaker> /*maker*/) {}

  // DOS's version, major * 256 + minor.
  virtual uint16_t Version() const { return 0x0500; }
  // The drive parameter block of `drive` in the layout of DOS 4 and later (sectors per FAT a
  // 16-bit word at offset 15); false when the drive has none, as a drive without a FAT.
  virtual bool DriveParameters(char /*drive*/, std::vector<uint8_t>& /*block*/) { return false; }
  // Absolute disk read of `count` sectors from sector `first` of `drive` into `buffer`
  // (count times the sector size of the drive parameter block); false when any of them cannot
  // be read.
  virtual bool ReadSectors(char /*drive*/, uint32_t /*first*/, uint32_t /*count*/,
                           void* /*buffer*/) {
    return false;
  }
};

}  // namespace vls::platform
