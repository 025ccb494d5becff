/*
 * Routes each DOS call to the backend that serves its drive letter, and builds those backends. A
 * call comes in with a path or a letter; a path without a drive gets the current one put in front,
 * then the backend is looked up and does the work. Letters without a backend of their own fall to
 * the host side. Image drives are set up at start from the environment, or later when a host path
 * turns out to be a disk image, and both ways record the letter in the same maps.
 */
#include "platform/drives.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/host/host_dos.h"
#include "platform/host_file.h"
#include "platform/image/cd_dos.h"
#include "platform/image/image_dos.h"

namespace vls::platform {

// `current_` is read through the member, since the parameter `hosts` has been moved from by then.
// This relies on `hosts_` being declared before `current_`, and on `hosts` not being null.
DriveRouter::DriveRouter(std::unique_ptr<Dos> hosts, std::map<char, std::unique_ptr<Dos>> others,
                         std::map<char, std::string> mapped)
    : hosts_(std::move(hosts)),
      others_(std::move(others)),
      mapped_(std::move(mapped)),
      current_(hosts_->CurrentDrive()) {}

// The keys of `others_` are upper case, so a lower-case letter is raised before the lookup. An
// unknown letter is no error here: the host side answers for it.
Dos& DriveRouter::BackendOf(char drive) {
  if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 'a' + 'A');
  auto it = others_.find(drive);
  return it == others_.end() ? *hosts_ : *it->second;
}

namespace {

// The drive letter `path` starts with, upper case, or 0 (as ParseDosPath reads it).
char DriveLetter(const std::string& path) {
  if (path.size() < 2 || path[1] != ':') return 0;
  char c = path[0];
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  return c >= 'A' && c <= 'Z' ? c : 0;
}

}  // namespace

char DriveRouter::DriveOf(const std::string& path) const {
  char drive = DriveLetter(path);
  return drive != 0 ? drive : current_;
}

// The result refers to either `path` or `scratch`, so both must outlive its use; this is why each
// caller keeps a local string for it. With D current, "SUB" becomes "D:SUB" and "\SUB" becomes
// "D:\SUB", while "C:SUB" comes back without a copy.
const std::string& DriveRouter::WithDrive(const std::string& path, std::string& scratch) const {
  if (DriveLetter(path) != 0) return path;
  scratch = std::string(1, current_) + ":" + path;
  return scratch;
}

bool DriveRouter::CurrentDirectory(char drive, std::string& out) {
  return BackendOf(drive).CurrentDirectory(drive, out);
}

bool DriveRouter::ChangeDirectory(const std::string& path) {
  std::string scratch;
  // The empty path is refused first, as WithDrive would make a bare "C:" of it. Changing the
  // directory leaves `current_` alone, even when the path names another drive.
  return !path.empty() && BackendOf(DriveOf(path)).ChangeDirectory(WithDrive(path, scratch));
}

std::string DriveRouter::FullPath(const std::string& path) {
  std::string scratch;
  return BackendOf(DriveOf(path)).FullPath(WithDrive(path, scratch));
}

int DriveRouter::FindFirst(const std::string& pattern, uint8_t mask, FindState& state,
                           FindRecord& out) {
  std::string scratch;
  // A search starts afresh whatever the state held, whichever backend held it.
  state = FindState();
  return BackendOf(DriveOf(pattern)).FindFirst(WithDrive(pattern, scratch), mask, state, out);
}

int DriveRouter::FindSubdirectories(const std::string& pattern, uint8_t mask, FindState& state,
                                    FindRecord& out) {
  std::string scratch;
  state = FindState();
  return BackendOf(DriveOf(pattern)).FindSubdirectories(WithDrive(pattern, scratch), mask, state, out);
}

bool DriveRouter::FreeSpace(char drive, DiskSpace& out) {
  return BackendOf(drive).FreeSpace(drive, out);
}

bool DriveRouter::FreeSpaceOf(const std::string& directory, DiskSpace& out) {
  std::string scratch;
  return BackendOf(DriveOf(directory)).FreeSpaceOf(WithDrive(directory, scratch), out);
}

bool DriveRouter::VolumeSerial(char drive, uint32_t& serial) {
  return BackendOf(drive).VolumeSerial(drive, serial);
}

std::unique_ptr<File> DriveRouter::Open(const std::string& path) {
  std::string scratch;
  return BackendOf(DriveOf(path)).Open(WithDrive(path, scratch));
}

bool DriveRouter::FileExists(const std::string& path) {
  std::string scratch;
  return BackendOf(DriveOf(path)).FileExists(WithDrive(path, scratch));
}

uint32_t DriveRouter::FilesExistIn(const std::string& directory,
                                   const std::vector<const char*>& names) {
  std::string scratch;
  return BackendOf(DriveOf(directory)).FilesExistIn(WithDrive(directory, scratch), names);
}

bool DriveRouter::IsLinkedDirectory(const std::string& path) {
  std::string scratch;
  return BackendOf(DriveOf(path)).IsLinkedDirectory(WithDrive(path, scratch));
}

bool DriveRouter::DosPathOfHost(const std::string& hostPath, std::string& dosPath) {
  // Only host drives have host roots; a letter an image serves is no host drive there.
  return hosts_->DosPathOfHost(hostPath, dosPath);
}

std::string DriveRouter::ShortNameOf(const std::string& dir, const std::string& typed) {
  std::string scratch;
  return BackendOf(DriveOf(dir)).ShortNameOf(WithDrive(dir, scratch), typed);
}

bool DriveRouter::HostPath(const std::string& path, std::string& hostPath) {
  std::string scratch;
  return BackendOf(DriveOf(path)).HostPath(WithDrive(path, scratch), hostPath);
}

void DriveRouter::KeepLongNames(bool keep) {
  // Remembered as well as passed on, for images that DriveOfImage opens later.
  keepLongNames_ = keep;
  hosts_->KeepLongNames(keep);
  for (auto& [letter, backend] : others_) backend->KeepLongNames(keep);
}

bool DriveRouter::DriveParameters(char drive, std::vector<uint8_t>& block) {
  return BackendOf(drive).DriveParameters(drive, block);
}

bool DriveRouter::ReadSectors(char drive, uint32_t first, uint32_t count, void* buffer) {
  return BackendOf(drive).ReadSectors(drive, first, count, buffer);
}

namespace {

// True for a regular file or a block device: what a drive variable maps to an image.
bool IsImageFile(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 &&
         (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
}

// True when the host paths `a` and `b` name the same file (for block devices, the same
// device).
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (a.empty() || b.empty() || stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) {
    return false;
  }
  // Two device nodes can have different inodes and still stand for one device, so block devices
  // are compared by device number. Anything else is the same file when device and inode agree,
  // which also sees through links.
  if (S_ISBLK(sa.st_mode) && S_ISBLK(sb.st_mode)) return sa.st_rdev == sb.st_rdev;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

// Finds the letter that serves the image at `hostPath`, giving it one if needed: first a letter
// already mapped to the same file, so that asking twice does not open it twice, else the first
// unmapped letter from D to Z. Gives 0 when the path is no image file, cannot be opened as a disk,
// or no letter is left.
char DriveRouter::DriveOfImage(const std::string& hostPath) {
  if (!IsImageFile(hostPath)) return 0;
  for (const auto& [letter, path] : mapped_) {
    if (SameFile(path, hostPath)) return letter;
  }
  for (char letter = 'D'; letter <= 'Z'; ++letter) {
    // `mapped_` is asked rather than `others_`, because letters mapped to host directories are
    // taken too and stand only there. With D and E mapped, the image becomes F.
    if (mapped_.count(letter)) continue;
    std::unique_ptr<Dos> image = OpenDiskImage(letter, hostPath);
    // Another letter would not make the image readable, so the search ends here.
    if (!image) return 0;
    image->KeepLongNames(keepLongNames_);
    // Both maps are filled together: `others_` makes the letter reach the image, `mapped_` lets
    // the next call find it again and keeps the letter from being given out twice.
    others_[letter] = std::move(image);
    mapped_[letter] = hostPath;
    return letter;
  }
  return 0;
}

std::unique_ptr<Dos> OpenDiskImage(char letter, const std::string& hostPath) {
  struct stat st;
  if (stat(hostPath.c_str(), &st) != 0) return nullptr;
  std::unique_ptr<File> file =
      S_ISBLK(st.st_mode) ? OpenBlockDevice(hostPath) : OpenRegularFile(hostPath);
  if (!file) return nullptr;
  // The check only borrows the file; ownership passes to the backend that is opened afterwards.
  if (IsCdImage(*file)) return OpenCdDrive(letter, std::move(file));
  return OpenImageDrive(letter, std::move(file));
}

std::unique_ptr<Dos> MakeDos() {
  std::string cwd;
  // With a null buffer getcwd allocates the string itself, so it is freed here. On failure `cwd`
  // stays empty.
  if (char* dir = getcwd(nullptr, 0)) {
    cwd = dir;
    free(dir);
  }
  std::map<char, std::string> hostDrives;
  std::map<char, std::unique_ptr<Dos>> images;
  std::map<char, std::string> mapped = DriveMapFromEnvironment();
  for (auto& [letter, path] : mapped) {
    // Whatever is neither a regular file nor a block device goes to the host side as it stands, a
    // path that does not exist included.
    if (!IsImageFile(path)) {
      hostDrives[letter] = path;
      continue;
    }
    // An image that cannot be read stays with the host side, as a drive that exists but
    // cannot be read. One that can is still named there, as a letter it must not serve, so
    // that C: mapped to an image is not also the host root.
    std::unique_ptr<Dos> image = OpenDiskImage(letter, path);
    hostDrives[letter] = image ? std::string() : path;
    if (image) images[letter] = std::move(image);
  }
  // `mapped` is handed over whole, directories and unreadable images included, so that
  // DriveOfImage knows every letter the environment has taken.
  return std::make_unique<DriveRouter>(std::make_unique<HostDos>(hostDrives, cwd),
                                       std::move(images), std::move(mapped));
}

}  // namespace vls::platform
