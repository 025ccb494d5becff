#pragma once
// The DOS services over host directories. Each drive letter given maps to a host directory (a
// host drive), a file that holds no disk that can be read (a drive that exists but cannot be
// read) or nothing usable; image drives that can be read are served elsewhere (see drives.h).
// Every host entry is shown under its short name (see alias.h), and DOS paths resolve through
// the same names. Current directories are kept per drive here; the process never changes its
// own working directory.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dir_cache.h"
#include "platform/dos.h"

namespace vls::platform {

class HostDos : public Dos {
 public:
  // `drives` maps upper-case letters to host paths; C: is "/" unless the map names it.
  // `workingDirectory` is the host directory the run starts in: the drive whose root is the
  // deepest one holding it becomes current, with the directory below the root as its current
  // directory; when no root holds it, C: at its root.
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
  bool IsLinkedDirectory(const std::string& path) override;
  bool DosPathOfHost(const std::string& hostPath, std::string& dosPath) override;
  std::string ShortNameOf(const std::string& dir, const std::string& typed) override;

  // The host path that the DOS path `path` names; false when it names nothing on a host
  // drive.
  bool HostPath(const std::string& path, std::string& hostPath);

 private:
  // Find first over a host directory; `directoriesOnly` skips what the host named regular files.
  int Find(const std::string& pattern, uint8_t mask, FindState& state, FindRecord& out,
           bool directoriesOnly);
  enum class DriveKind { kHost, kBadImage, kUnreadable };
  // One component of a resolved path; `host` is empty until the component has been found.
  struct PathPart {
    std::string dos;
    std::string host;
  };
  struct Drive {
    DriveKind kind = DriveKind::kUnreadable;
    std::string root;  // the host directory's real path, for host drives
    std::vector<PathPart> cwd;
  };
  // A DOS path brought to its drive and root-based components, then found on the host.
  struct Resolved {
    Drive* drive = nullptr;
    char letter = 0;
    std::vector<PathPart> parts;
    std::string hostPath;
  };

  Drive* FindDrive(char letter);
  // The host drive whose root is the deepest one holding the real path `hostPath`, and the
  // host components below that root; false when no root holds it. Among equal roots the
  // first letter wins.
  bool DeepestDrive(const std::string& hostPath, char& letter,
                    std::vector<std::string>& parts) const;
  void StartIn(const std::string& workingDirectory);
  // Fills drive, letter and parts from `path` ("." and ".." applied); false for a drive that
  // does not exist.
  bool Locate(const std::string& path, Resolved& out);
  // Finds every component on the host drive. All but the last must be directories, the last
  // too when `lastIsDirectory`. Returns kErrNone or the DOS error for what is missing.
  int Walk(Resolved& path, bool lastIsDirectory);
  // Locate and Walk in one, for services that name one entry.
  bool ResolveEntry(const std::string& path, Resolved& out);

  std::map<char, Drive> drives_;
  char current_ = 'C';
  DirTableCache tables_;
};

// The drive map the environment gives: VLS_DRIVE_A to VLS_DRIVE_Z.
std::map<char, std::string> DriveMapFromEnvironment();

}  // namespace vls::platform
