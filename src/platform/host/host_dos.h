#pragma once
// The DOS services over host directories. Each drive letter given maps to a host directory (a
// host drive), a file that holds no disk that can be read (a drive that exists but cannot be
// read) or nothing usable; image drives that can be read are served elsewhere (see drives.h).
// Every host entry is shown under its short name (see alias.h), and DOS paths resolve through
// the same names. Directories are held open (see directory.h), so current directories and
// every path resolve relative to an open directory, whatever the length of the host path; only
// so many hold a descriptor at a time (see DescriptorBudget).
// Current directories are kept per drive here; the process never changes its own working
// directory.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host/directory.h"
#include "platform/host/prefetch.h"

namespace vls::platform {

class HostDos : public Dos {
 public:
  // `drives` maps upper-case letters to host paths; C: is "/" unless the map names it.
  // `workingDirectory` is the host directory the run starts in: the drive whose root is the
  // deepest one holding it becomes current, with the directory below the root as its current
  // directory; when no root holds it, C: at its root. When it cannot be reached (empty, for
  // one the system could not name because it was removed; a folder on the way that may not be
  // searched), the current directory of the current drive cannot be read.
  HostDos(const std::map<char, std::string>& drives, const std::string& workingDirectory);

  char CurrentDrive() const override { return current_; }
  bool CurrentDirectory(char drive, std::string& out) override;
  bool ChangeDirectory(const std::string& path) override;
  std::string FullPath(const std::string& path) override;
  int FindFirst(const std::string& pattern, uint8_t mask, FindState& state,
                FindRecord& out) override;
  int FindSubdirectories(const std::string& pattern, uint8_t mask, FindState& state,
                         FindRecord& out) override;
  bool FreeSpace(char drive, DiskSpace& out) override;
  bool FreeSpaceOf(const std::string& directory, DiskSpace& out) override;
  bool VolumeSerial(char drive, uint32_t& serial) override;
  std::unique_ptr<File> Open(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  uint32_t FilesExistIn(const std::string& directory,
                        const std::vector<const char*>& names) override;
  bool IsLinkedDirectory(const std::string& path) override;
  bool DosPathOfHost(const std::string& hostPath, std::string& dosPath) override;
  std::string ShortNameOf(const std::string& dir, const std::string& typed) override;
  void KeepLongNames(bool keep) override { keepLongNames_ = keep; }
  void MakeEntryLines(std::shared_ptr<const EntryLineMaker> maker) override;

  bool HostPath(const std::string& path, std::string& hostPath) override;

 private:
  enum class DriveKind { kHost, kBadImage, kUnreadable };
  struct Drive {
    DriveKind kind = DriveKind::kUnreadable;
    std::string root;  // the host directory's real path, for host drives
    std::shared_ptr<HostDir> rootDir;
    std::shared_ptr<HostDir> cwd;  // the current directory; the root until changed
    // The working directory the run started in cannot be read: nothing stands in for it until
    // the directory is changed by a path from the root.
    bool cwdUnreadable = false;
  };
  // A DOS path brought to its drive: the deepest directory along it that is open already,
  // and the DOS names that follow it.
  struct Located {
    Drive* drive = nullptr;
    char letter = 0;
    std::shared_ptr<HostDir> dir;  // none on a drive that is no host directory
    size_t depth = 0;              // directories from the root to `dir`, both counted
    std::vector<std::string> names;
  };
  // A directory resolved lately, told by the text of its absolute DOS path.
  struct Recent {
    std::string key;
    Drive* drive = nullptr;
    char letter = 0;
    std::weak_ptr<HostDir> dir;
    size_t depth = 0;
    uint64_t epoch = 0;
  };
  // One entry found in a directory: its host name, and where the reading that showed it
  // keeps its metadata (no reading for a directory whose names cannot be read).
  struct Entry {
    std::shared_ptr<HostDir> dir;
    std::shared_ptr<DirScan> scan;
    size_t index = 0;
    std::string host;
    std::string dos;
  };

  Drive* FindDrive(char letter);
  // The host drive whose root is the deepest one holding the real path `hostPath`, and the
  // host components below that root; false when no root holds it. Among equal roots the
  // first letter wins.
  bool DeepestDrive(const std::string& hostPath, char& letter,
                    std::vector<std::string>& parts) const;
  void StartIn(const std::string& workingDirectory);
  // The 8.3 name of the entry `host` of `dir` (one that cannot be read: the name's own
  // upper-case form).
  std::string ShortNameInFolder(const std::shared_ptr<HostDir>& dir, const std::string& host);
  // Makes the current directory of the current drive one that cannot be read.
  void StandInUnreadable();
  // Fills drive, letter, the open directories and the names of `path` ("." and ".." applied
  // to them); false for a drive that does not exist.
  bool Locate(const std::string& path, Located& out);
  // Opens the first `count` names of `path` in turn as directories, each becoming `dir`.
  // kErrNone, or kErrPathNotFound when one is missing or no directory.
  int OpenDirs(Located& path, size_t count);
  // The directory a DOS path names, opened: Locate and OpenDirs, through the directories
  // resolved lately. kErrNone, kErrInvalidDrive or kErrPathNotFound.
  int ResolveDirectory(std::string_view path, Located& out);
  // The directory remembered under `key`, while it is open and nothing has changed what the
  // names of paths stand for since.
  bool FromRecent(std::string_view key, Located& out);
  void Remember(std::string_view key, const Located& located);
  // The subdirectory of `dir` that the DOS name `name` stands for; nullptr when none.
  std::shared_ptr<HostDir> LookUpDirectory(const std::shared_ptr<HostDir>& dir,
                                           const std::string& name);
  // The entry of `dir` that the DOS name `name` stands for; false when none. `lookingIn`
  // when `dir` is the directory the caller works in, rather than one on the way to it.
  bool LookUp(const std::shared_ptr<HostDir>& dir, const std::string& name, Entry& out,
              bool lookingIn = true);
  // The entry a DOS path names (not a drive's root); false when none.
  bool ResolveEntry(const std::string& path, Entry& out);
  // FileExists of an entry resolved.
  bool IsFile(const Entry& entry);
  // The reading of `dir` that names in it resolve through: the one held now, or a new one,
  // which becomes the recent one when `lookingIn`. nullptr when its names cannot be read.
  std::shared_ptr<DirScan> ScanOf(const std::shared_ptr<HostDir>& dir, bool lookingIn = true);
  // Find first over a host directory; `directoriesOnly` for the tree walk's searches.
  int Find(const std::string& pattern, uint8_t mask, FindState& state, FindRecord& out,
           bool directoriesOnly);

  // Descriptors a run needs besides those of directories at any one time: standard input,
  // output and error, the terminal, a file being inspected, the description or colour file,
  // and the few a directory opening again takes on its way down.
  static constexpr size_t kOtherDescriptors = 10;

  std::shared_ptr<Prefetcher> prefetcher_ = std::make_shared<Prefetcher>();
  std::shared_ptr<const EntryLineMaker> maker_;  // what MakeEntryLines gave last
  std::shared_ptr<DescriptorBudget> budget_;
  std::map<char, Drive> drives_;
  char current_ = 'C';
  // The reading of the directory last looked into (searched, or a name looked up in it, not
  // only passed through on the way to another). It is held until another directory is looked
  // into, as are the readings of live searches (through their find states): while the
  // listing or the walk is inside a directory, every name in it resolves to the host name
  // that reading showed.
  std::shared_ptr<DirScan> recent_;
  // The deepest folders that DosPathOfHost opened, with the folders above them, held for the
  // run.
  std::vector<std::shared_ptr<HostDir>> hostPathDirs_;
  bool keepLongNames_ = false;  // find records carry their host names
  // Directories resolved lately. Every path resolves through readings of the directories on
  // its way, and a new reading of one whose subdirectories are open may give their names to
  // other entries: `epoch_` moves on then, and what was remembered before no longer counts.
  std::array<Recent, 64> recentDirs_;
  size_t nextRecent_ = 0;
  uint64_t epoch_ = 1;
};

// The drive map the environment gives: VLS_DRIVE_A to VLS_DRIVE_Z.
std::map<char, std::string> DriveMapFromEnvironment();

}  // namespace vls::platform
