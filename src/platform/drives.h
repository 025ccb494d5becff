#pragma once
// The DOS services of a run: each drive letter is served by the backend that holds its disk, a
// host directory (HostDos), a FAT disk image or a CD image. The router keeps the current drive and
// hands every path to the backend of the drive it names, always with its drive letter in front, so
// that a backend never has to know which drive is current. The router is the one unit that knows
// every backend: it makes them, and nothing else includes one backend to reach another.
#include <map>
#include <memory>
#include <string>

#include "platform/dos.h"

namespace vls::platform {

class DriveRouter : public Dos {
 public:
  // `hosts` serves every letter that no entry of `others` names (drives that cannot be read
  // included); the current drive at start is the one `hosts` chose. `mapped` holds the host
  // path of every letter a drive variable maps, so that a path that runs into one of them is
  // found on its letter.
  DriveRouter(std::unique_ptr<Dos> hosts, std::map<char, std::unique_ptr<Dos>> others,
              std::map<char, std::string> mapped = {});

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
  bool HostPath(const std::string& path, std::string& hostPath) override;
  char DriveOfImage(const std::string& hostPath) override;
  void KeepLongNames(bool keep) override;
  void MakeEntryLines(std::shared_ptr<const EntryLineMaker> maker) override {
    hosts_->MakeEntryLines(std::move(maker));
  }
  bool DriveParameters(char drive, std::vector<uint8_t>& block) override;
  bool ReadSectors(char drive, uint32_t first, uint32_t count, void* buffer) override;

 private:
  // The backend of `drive` (any case).
  Dos& BackendOf(char drive);
  // The drive `path` names, or the current one.
  char DriveOf(const std::string& path) const;
  // `path` with its drive letter in front: "SUB" becomes "C:SUB" on drive C.
  // `path`, or the same with the current drive in front when it names none (made in
  // `scratch`).
  const std::string& WithDrive(const std::string& path, std::string& scratch) const;

  std::unique_ptr<Dos> hosts_;
  std::map<char, std::unique_ptr<Dos>> others_;
  std::map<char, std::string> mapped_;
  char current_;
  bool keepLongNames_ = false;
};

// The disk image in the regular file or block device `hostPath` as drive `letter`: a CD image
// when it is one (tested first, so that a disc that is also a FAT volume is read as a CD),
// else a FAT volume. nullptr when it holds neither that can be read.
std::unique_ptr<Dos> OpenDiskImage(char letter, const std::string& hostPath);

// The DOS services for this run: the drives of the environment (VLS_DRIVE_A to VLS_DRIVE_Z,
// C: the host root unless mapped), started in the working directory. Letters mapped to a
// regular file or a block device are disk images; one that holds no disk that can be read is
// a drive that cannot be read.
std::unique_ptr<Dos> MakeDos();

}  // namespace vls::platform
