#include "platform/host/host_dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cerrno>
#include <cstring>

#include "platform/alias.h"
#include "platform/cp437.h"
#include "platform/dos_path.h"
#include "platform/host/find.h"
#include "platform/host_file.h"

namespace vls::platform {
namespace {

// The host components of `path` below `root`; false when `root` does not hold it.
bool PartsBelow(const std::string& root, const std::string& path, std::vector<std::string>& parts) {
  if (path.compare(0, root.size(), root) != 0) return false;
  if (path.size() > root.size() && root.back() != '/' && path[root.size()] != '/') return false;
  parts.clear();
  std::string rest = path.substr(root.size());
  size_t start = 0;
  while (start < rest.size()) {
    size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    if (end > start) parts.push_back(rest.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

// Finds a name in a directory whose names cannot be listed (search permission without read
// permission): only the name as given, or in lower case, can be tried.
bool FindUnlisted(int dirFd, const std::string& name, std::string& host) {
  std::string lower = name;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const std::string& candidate : {name, lower}) {
    struct stat st;
    if (fstatat(dirFd, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      host = candidate;
      return true;
    }
  }
  return false;
}

// A folder whose own size says it holds more than a few thousand names.
constexpr off_t kLargeFolderBytes = 65536;

// True when the folder open as `dirFd` holds `host` (printable ASCII) and no other entry
// whose name differs from it in the case of its letters alone. False when it cannot tell.
bool AloneInItsCase(int dirFd, const std::string& host) {
  std::vector<size_t> letters;
  for (size_t i = 0; i < host.size(); ++i) {
    char c = host[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) letters.push_back(i);
  }
  struct stat own;
  if (letters.size() > 12 || fstatat(dirFd, host.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) {
    return false;
  }
  std::string variant = host;
  for (uint32_t flips = 1; flips < (uint32_t{1} << letters.size()); ++flips) {
    for (size_t k = 0; k < letters.size(); ++k) {
      char c = host[letters[k]];
      variant[letters[k]] = (flips >> k) & 1 ? static_cast<char>(c ^ 0x20) : c;
    }
    struct stat other;
    if (fstatat(dirFd, variant.c_str(), &other, AT_SYMLINK_NOFOLLOW) == 0) {
      // A folder that ignores case finds the same entry under every spelling.
      if (other.st_dev != own.st_dev || other.st_ino != own.st_ino) return false;
    } else if (errno != ENOENT) {
      return false;
    }
  }
  return true;
}

// Free and total space of the file system that holds the directory open as `fd`.
bool HostFreeSpace(int fd, DiskSpace& out) {
  struct statvfs vfs;
  if (fstatvfs(fd, &vfs) != 0) return false;
  // Some file systems leave the fragment size 0; the block size then stands in, so that no
  // caller ever rounds to clusters of 0 bytes.
  uint64_t unit = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
  if (unit == 0 || unit > UINT32_MAX) return false;
  out.freeBytes = static_cast<uint64_t>(vfs.f_bavail) * unit;
  out.totalBytes = static_cast<uint64_t>(vfs.f_blocks) * unit;
  out.clusterSize = static_cast<uint32_t>(unit);
  return true;
}

}  // namespace

HostDos::HostDos(const std::map<char, std::string>& drives, const std::string& workingDirectory)
    : budget_(std::make_shared<DescriptorBudget>(
          DescriptorBudget::ForThisProcess(kOtherDescriptors + Prefetcher::Descriptors()))) {
  // The read-ahead holds many descriptors at a time. The system grows a process's table of
  // descriptors as they are taken, and while other threads share the table each growth
  // waits for them all to pass a quiet point: grown here, before there are other threads,
  // it costs nothing.
  ReserveDescriptors(Prefetcher::Descriptors() + 2 * kOtherDescriptors +
                     DescriptorBudget::kMostWaitingToCloseWide);
  // The read-ahead works below the directories with their descriptors: it stops before one
  // lets go of its own, and goes first where the process is out of descriptors.
  std::weak_ptr<Prefetcher> prefetcher = prefetcher_;
  budget_->SetHooks(
      [prefetcher](HostDir& dir) {
        if (std::shared_ptr<Prefetcher> p = prefetcher.lock()) p->Releasing(&dir);
      },
      [prefetcher] {
        std::shared_ptr<Prefetcher> p = prefetcher.lock();
        return p && p->ForgetAll();
      });
  std::map<char, std::string> map = drives;
  map.try_emplace('C', "/");
  for (const auto& [letter, path] : map) {
    if (letter < 'A' || letter > 'Z') continue;
    Drive drive;
    std::string real = path.empty() ? std::string() : RealPathOf(path);
    if (!real.empty()) drive.rootDir = OpenRoot(real, budget_);
    if (drive.rootDir) {
      drive.kind = DriveKind::kHost;
      drive.root = real;
      drive.cwd = drive.rootDir;
    } else if (struct stat st; !real.empty() && stat(real.c_str(), &st) == 0 &&
                               (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
      drive.kind = DriveKind::kBadImage;
    }
    drives_[letter] = std::move(drive);
  }
  StartIn(workingDirectory);
}

bool HostDos::DeepestDrive(const std::string& hostPath, char& letter,
                           std::vector<std::string>& parts) const {
  size_t deepest = 0;
  bool found = false;
  // The map is ordered, so among equal roots the first letter wins.
  for (const auto& [candidate, drive] : drives_) {
    std::vector<std::string> below;
    if (drive.kind != DriveKind::kHost || hostPath.empty()) continue;
    if (!PartsBelow(drive.root, hostPath, below)) continue;
    if (found && drive.root.size() <= deepest) continue;
    found = true;
    deepest = drive.root.size();
    letter = candidate;
    parts = std::move(below);
  }
  return found;
}

void HostDos::MakeEntryLines(std::shared_ptr<const EntryLineMaker> maker) {
  maker_ = maker;
  prefetcher_->MakeEntryLines(std::move(maker));
}

void HostDos::StartIn(const std::string& workingDirectory) {
  // The system gives no working directory for one that was removed.
  if (workingDirectory.empty()) return StandInUnreadable();
  std::string cwd = RealPathOf(workingDirectory);
  // Beyond the host's path limit the real path is only found where every folder above can
  // be read; the working directory as the system reports it is already free of links and
  // dots.
  if (cwd.empty() && workingDirectory[0] == '/') cwd = workingDirectory;
  std::vector<std::string> hostParts;
  if (!DeepestDrive(cwd, current_, hostParts)) return;
  Drive& drive = drives_[current_];
  std::shared_ptr<HostDir> dir = drive.rootDir;
  // Each directory on the way is opened below the one before, so that a working directory
  // deeper than the host's path limit is reached all the same.
  for (const std::string& host : hostParts) {
    std::string dos = ShortNameInFolder(dir, host);
    std::shared_ptr<HostDir> child = OpenChild(dir, host, dos);
    // A folder on the way that may not be searched: the run cannot stand in the working
    // directory, and must not stand in a folder above it instead.
    if (!child) return StandInUnreadable();
    dir = std::move(child);
  }
  drive.cwd = dir;
  recent_.reset();
}

std::string HostDos::ShortNameInFolder(const std::shared_ptr<HostDir>& dir,
                                       const std::string& host) {
  // A reading held now answers at once. Otherwise only the name is wanted, of a folder the
  // run passes through on its way and may never list: its other names are read, but only
  // those that could share this one's alias are given theirs.
  if (std::shared_ptr<DirScan> scan = dir->scan.lock()) {
    size_t entry = scan->table().FindHost(host);
    if (entry != DirTable::npos) return std::string(scan->table().dos(entry));
  }
  std::string dos;
  int fd = dir->Fd();
  if (fd < 0) return UpperDosName(Utf8ToCp437(host));
  // A name kept as it is shares its 8.3 name only with a name that differs from it in case
  // alone (an alias always differs, and a name of other bytes upper-cases to other bytes):
  // in a large folder, asking for those few is far quicker than reading every name.
  std::string kept = KeptShortName(host);
  struct stat st;
  if (!kept.empty() && fstat(fd, &st) == 0 && st.st_size > kLargeFolderBytes &&
      AloneInItsCase(fd, host)) {
    return kept;
  }
  if (ShortNameIn(fd, host, dos)) return dos;
  return UpperDosName(Utf8ToCp437(host));
}

void HostDos::StandInUnreadable() {
  Drive* drive = FindDrive(current_);
  if (drive != nullptr) drive->cwdUnreadable = true;
  recent_.reset();
}

HostDos::Drive* HostDos::FindDrive(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  auto it = drives_.find(letter);
  return it == drives_.end() ? nullptr : &it->second;
}

bool HostDos::Locate(const std::string& path, Located& out) {
  DosPath parsed = ParseDosPath(path);
  out.letter = parsed.drive != 0 ? parsed.drive : current_;
  out.drive = FindDrive(out.letter);
  if (out.drive == nullptr) return false;
  out.dir.reset();
  out.depth = 0;
  out.names.clear();
  if (out.drive->kind == DriveKind::kHost) {
    if (parsed.absolute) {
      out.dir = out.drive->rootDir;
      out.depth = 1;
    } else if (out.drive->cwdUnreadable) {
      return false;
    } else {
      out.dir = out.drive->cwd;
      for (const HostDir* d = out.dir.get(); d; d = d->parent.get()) ++out.depth;
    }
  }
  for (const std::string& part : parsed.parts) {
    if (part == ".") continue;
    if (part == "..") {
      if (!out.names.empty()) {
        out.names.pop_back();
      } else if (out.depth > 1) {
        out.dir = out.dir->parent;
        --out.depth;
      }
      continue;
    }
    out.names.push_back(part);
  }
  return true;
}

namespace {

// The key under which a directory's DOS path is remembered: an absolute path with its drive
// letter ("C:\A\B"), without a closing backslash except at the root; empty for any other
// path (relative ones depend on the current directory).
std::string_view RecentKey(std::string_view path) {
  if (path.size() < 3 || path[1] != ':' || path[2] != '\\') return {};
  char letter = path[0];
  if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) return {};
  if (path.find('/') != std::string_view::npos) return {};
  if (path.size() > 3 && path.back() == '\\') path.remove_suffix(1);
  return path;
}

}  // namespace

bool HostDos::FromRecent(std::string_view key, Located& out) {
  if (key.empty()) return false;
  // Newest first: the directory asked for is mostly one of the last few.
  for (size_t k = 0; k < recentDirs_.size(); ++k) {
    Recent& recent = recentDirs_[(nextRecent_ + recentDirs_.size() - 1 - k) % recentDirs_.size()];
    if (recent.epoch != epoch_ || recent.key != key) continue;
    std::shared_ptr<HostDir> dir = recent.dir.lock();
    if (!dir) return false;
    out.drive = recent.drive;
    out.letter = recent.letter;
    out.dir = std::move(dir);
    out.depth = recent.depth;
    out.names.clear();
    return true;
  }
  return false;
}

void HostDos::Remember(std::string_view key, const Located& located) {
  if (key.empty() || !located.dir) return;
  Recent& recent = recentDirs_[nextRecent_];
  nextRecent_ = (nextRecent_ + 1) % recentDirs_.size();
  recent.key.assign(key);
  recent.drive = located.drive;
  recent.letter = located.letter;
  recent.dir = located.dir;
  recent.depth = located.depth;
  recent.epoch = epoch_;
}

int HostDos::ResolveDirectory(std::string_view path, Located& out) {
  std::string_view key = RecentKey(path);
  if (FromRecent(key, out)) return kErrNone;
  // A directory just below one resolved lately (the walk's next one) is one step from it.
  size_t cut = key.size() > 3 ? key.rfind('\\') : std::string_view::npos;
  if (cut != std::string_view::npos) {
    std::string_view name = key.substr(cut + 1);
    std::string_view parentKey = key.substr(0, cut == 2 ? 3 : cut);
    if (name != "." && name != ".." && FromRecent(parentKey, out)) {
      if (out.drive->kind != DriveKind::kHost) return kErrPathNotFound;
      std::shared_ptr<HostDir> child = LookUpDirectory(out.dir, std::string(name));
      if (!child) return kErrPathNotFound;
      out.dir = std::move(child);
      ++out.depth;
      Remember(key, out);
      return kErrNone;
    }
  }
  if (!Locate(std::string(path), out)) return kErrInvalidDrive;
  int error = OpenDirs(out, out.names.size());
  if (error == kErrNone) Remember(key, out);
  return error;
}

std::shared_ptr<DirScan> HostDos::ScanOf(const std::shared_ptr<HostDir>& dir, bool lookingIn) {
  std::shared_ptr<DirScan> scan = dir->scan.lock();
  if (!scan) {
    // A new reading of a directory whose subdirectories are open may give their names to
    // other entries: what the names of paths stood for may have changed.
    bool openBelow = std::any_of(dir->children.begin(), dir->children.end(),
                                 [](const auto& child) { return !child.second.expired(); });
    scan = DirScan::Read(dir);
    if (scan && openBelow) ++epoch_;
  }
  if (scan && lookingIn) recent_ = scan;
  return scan;
}

bool HostDos::LookUp(const std::shared_ptr<HostDir>& dir, const std::string& name, Entry& out,
                     bool lookingIn) {
  out.dir = dir;
  if (std::shared_ptr<DirScan> scan = ScanOf(dir, lookingIn)) {
    size_t entry = scan->table().Find(name);
    if (entry == DirTable::npos) return false;
    out.scan = scan;
    out.index = entry;
    out.host = scan->table().host(entry);
    out.dos = scan->table().dos(entry);
    return true;
  }
  out.scan.reset();
  out.dos = UpperDosName(name);
  return FindUnlisted(dir->Fd(), name, out.host);
}

std::shared_ptr<HostDir> HostDos::LookUpDirectory(const std::shared_ptr<HostDir>& dir,
                                                  const std::string& name) {
  if (dir->scan.expired()) {
    // A subdirectory the run holds open already is the one its short name stands for, even
    // if a new reading of the names would give that name to another entry by now.
    std::string key = UpperDosName(name);
    for (const auto& [host, weak] : dir->children) {
      std::shared_ptr<HostDir> child = weak.lock();
      if (child && child->dos == key) return child;
    }
  }
  Entry entry;
  if (!LookUp(dir, name, entry, false)) return nullptr;
  // One the run holds open already is the one the name stands for.
  auto open = dir->children.find(entry.host);
  if (open != dir->children.end()) {
    if (std::shared_ptr<HostDir> child = open->second.lock()) return child;
  }
  std::shared_ptr<DirScan> scan;
  if (std::shared_ptr<HostDir> child = prefetcher_->Take(dir, entry.host, entry.dos, scan)) {
    // The walk enters what it reads ahead, and lists it next.
    recent_ = std::move(scan);
    return child;
  }
  std::shared_ptr<HostDir> child = OpenChild(dir, entry.host, entry.dos);
  // Its time was read with the parent's entries; its own reading need not ask again.
  if (child && child->scan.expired() && entry.scan && entry.scan->HasMeta(entry.index)) {
    EntryMeta meta = entry.scan->Meta(entry.index);
    if (meta.described && !meta.gone) child->timeSeen = meta.time;
  }
  return child;
}

int HostDos::OpenDirs(Located& path, size_t count) {
  if (path.drive->kind != DriveKind::kHost) return kErrPathNotFound;
  for (size_t i = 0; i < count; ++i) {
    std::shared_ptr<HostDir> child = LookUpDirectory(path.dir, path.names[i]);
    if (!child) return kErrPathNotFound;
    path.dir = std::move(child);
    ++path.depth;
  }
  path.names.erase(path.names.begin(), path.names.begin() + static_cast<ptrdiff_t>(count));
  return kErrNone;
}

bool HostDos::ResolveEntry(const std::string& path, Entry& out) {
  Located located;
  std::string_view dirText, last;
  SplitLastPartView(path, dirText, last);
  // The usual path: a name in a directory resolved lately.
  if (!last.empty() && last != "." && last != ".." && last.find('/') == std::string_view::npos &&
      FromRecent(RecentKey(dirText), located)) {
    if (located.drive->kind != DriveKind::kHost) return false;
    return LookUp(located.dir, std::string(last), out);
  }
  if (!Locate(path, located) || located.names.empty()) return false;
  if (OpenDirs(located, located.names.size() - 1) != kErrNone) return false;
  return LookUp(located.dir, located.names.back(), out);
}

bool HostDos::CurrentDirectory(char drive, std::string& out) {
  Drive* d = FindDrive(drive);
  if (d == nullptr || d->kind == DriveKind::kUnreadable || d->cwdUnreadable) return false;
  std::vector<std::string> names;
  for (const HostDir* dir = d->cwd.get(); dir && dir->parent; dir = dir->parent.get()) {
    names.push_back(dir->dos);
  }
  std::reverse(names.begin(), names.end());
  out = DosPathText(static_cast<char>(drive & ~0x20), names);
  return true;
}

bool HostDos::ChangeDirectory(const std::string& path) {
  Located located;
  if (path.empty() || ResolveDirectory(path, located) != kErrNone) return false;
  located.drive->cwd = located.dir;
  located.drive->cwdUnreadable = false;
  return true;
}

std::string HostDos::FullPath(const std::string& path) {
  Located located;
  if (!Locate(path, located)) return {};
  std::vector<std::string> names;
  for (const HostDir* d = located.dir.get(); d && d->parent; d = d->parent.get()) {
    names.push_back(d->dos);
  }
  std::reverse(names.begin(), names.end());
  // The components that exist take the names the listing shows for them, so a path typed
  // with long host names comes back in 8.3 form.
  size_t k = 0;
  if (located.drive->kind == DriveKind::kHost) {
    std::shared_ptr<HostDir> dir = located.dir;
    for (; k < located.names.size(); ++k) {
      const std::string& name = located.names[k];
      if (k + 1 < located.names.size()) {
        if (std::shared_ptr<HostDir> child = LookUpDirectory(dir, name)) {
          names.push_back(child->dos);
          dir = std::move(child);
          continue;
        }
      }
      Entry entry;
      if (LookUp(dir, name, entry)) {
        names.push_back(entry.dos);
        ++k;
      }
      break;
    }
  }
  for (; k < located.names.size(); ++k) names.push_back(UpperDosName(located.names[k]));
  return DosPathText(located.letter, names);
}

int HostDos::FindFirst(const std::string& pattern, uint8_t mask, FindState& state,
                       FindRecord& out) {
  return Find(pattern, mask, state, out, false);
}

int HostDos::FindSubdirectories(const std::string& pattern, uint8_t mask, FindState& state,
                                FindRecord& out) {
  return Find(pattern, mask, state, out, true);
}

int HostDos::Find(const std::string& pattern, uint8_t mask, FindState& state, FindRecord& out,
                  bool directoriesOnly) {
  state = FindState();
  std::string_view dirText, lastView;
  SplitLastPartView(pattern, dirText, lastView);
  std::string last(lastView);
  Located dir;
  int error = ResolveDirectory(dirText, dir);
  if (error != kErrNone) return error;
  // A host drive has no volume label, so a search for the label alone finds nothing.
  if (mask == kAttrVolume) return kErrFileNotFound;
  std::shared_ptr<DirScan> scan = ScanOf(dir.dir);
  if (scan == nullptr) return kErrPathNotFound;
  std::shared_ptr<FindSource> source =
      FindInScan(scan, dir.depth == 1, last, mask, directoriesOnly, prefetcher_, keepLongNames_,
                 directoriesOnly ? nullptr : maker_);
  if (source == nullptr || source->Next(out) != kErrNone) return kErrFileNotFound;
  state.source = std::move(source);
  return kErrNone;
}

bool HostDos::FreeSpace(char drive, DiskSpace& out) {
  Drive* d = FindDrive(drive);
  return d != nullptr && d->kind == DriveKind::kHost && HostFreeSpace(d->rootDir->Fd(), out);
}

bool HostDos::FreeSpaceOf(const std::string& directory, DiskSpace& out) {
  Located located;
  if (ResolveDirectory(directory, located) == kErrNone &&
      HostFreeSpace(located.dir->Fd(), out)) {
    return true;
  }
  return FreeSpace(located.letter ? located.letter : current_, out);
}

bool HostDos::VolumeSerial(char drive, uint32_t& serial) {
  Drive* d = FindDrive(drive);
  struct statvfs vfs;
  if (d == nullptr || d->kind != DriveKind::kHost || fstatvfs(d->rootDir->Fd(), &vfs) != 0) {
    return false;
  }
  uint64_t fsid = static_cast<uint64_t>(vfs.f_fsid);
  serial = static_cast<uint32_t>(fsid ^ (fsid >> 32));
  return serial != 0;
}

std::unique_ptr<File> HostDos::Open(const std::string& path) {
  Entry entry;
  if (!ResolveEntry(path, entry)) return nullptr;
  // Out of descriptors, a file that is there must not read as missing: room is made for it.
  std::unique_ptr<File> file;
  budget_->WithRoom(
      [&] {
        file = OpenRegularFileAt(entry.dir->Fd(), entry.host);
        return file != nullptr;
      },
      entry.dir.get());
  return file;
}

bool HostDos::FileExists(const std::string& path) {
  Entry entry;
  return ResolveEntry(path, entry) && IsFile(entry);
}

uint32_t HostDos::FilesExistIn(const std::string& directory,
                               const std::vector<const char*>& names) {
  // The usual path of ResolveEntry, with the directory resolved once for all the names: a
  // listing asks for its description files in every directory it lists.
  Located located;
  std::string_view dirText, last;
  SplitLastPartView(directory, dirText, last);
  if (!last.empty() || !FromRecent(RecentKey(dirText), located)) {
    return Dos::FilesExistIn(directory, names);
  }
  if (located.drive->kind != DriveKind::kHost) return 0;
  uint32_t found = 0;
  for (size_t i = 0; i < names.size() && i < 32; ++i) {
    std::string_view name = names[i];
    bool plain = !name.empty() && name != "." && name != ".." &&
                 std::none_of(name.begin(), name.end(),
                              [](char c) { return c == '\\' || c == '/' || c == ':'; });
    Entry entry;
    if (plain ? LookUp(located.dir, std::string(name), entry) && IsFile(entry)
              : FileExists(directory + std::string(name))) {
      found |= uint32_t{1} << i;
    }
  }
  return found;
}

bool HostDos::IsFile(const Entry& entry) {
  if (entry.scan) {
    const EntryMeta& meta = entry.scan->Meta(entry.index);
    if (meta.gone) return false;
    if (meta.described) return !(meta.attr & kAttrDirectory);
  }
  struct stat st;
  int fd = entry.dir->Fd();
  const char* name = entry.host.c_str();
  if (fstatat(fd, name, &st, 0) != 0 && fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return false;
  }
  return !S_ISDIR(st.st_mode);
}

bool HostDos::IsLinkedDirectory(const std::string& path) {
  Entry entry;
  if (!ResolveEntry(path, entry)) return false;
  if (entry.scan) return entry.scan->Linked(entry.index);
  struct stat st;
  return fstatat(entry.dir->Fd(), entry.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(st.st_mode);
}

bool HostDos::HostPath(const std::string& path, std::string& hostPath) {
  Located located;
  if (!Locate(path, located) || located.drive->kind != DriveKind::kHost) return false;
  // A folder is reached as the walk reaches it, without looking into the one above it, so that
  // the reading of the folder being listed stays the one the listing resolves names through.
  Located folder = located;
  if (located.names.empty() || OpenDirs(folder, folder.names.size()) == kErrNone) {
    hostPath = HostPathOf(*folder.dir, located.drive->root);
    return true;
  }
  Entry entry;
  if (!ResolveEntry(path, entry)) return false;
  hostPath = HostPathOf(*entry.dir, located.drive->root);
  if (hostPath.empty() || hostPath.back() != '/') hostPath += '/';
  hostPath += entry.host;
  return true;
}

bool HostDos::DosPathOfHost(const std::string& hostPath, std::string& dosPath) {
  char letter = 0;
  std::vector<std::string> hostParts;
  if (!DeepestDrive(hostPath, letter, hostParts)) return false;
  std::shared_ptr<HostDir> dir = drives_[letter].rootDir;
  std::shared_ptr<HostDir> deepest = dir;
  std::vector<std::string> names;
  for (size_t i = 0; i < hostParts.size(); ++i) {
    const std::string& host = hostParts[i];
    // Each component takes the 8.3 name the listing of its parent shows for it; below a
    // directory whose names cannot be read, the name's own upper-case form stands in. The
    // directory that holds the last component is looked into, so that its reading is held
    // and the path given names the same entry when the run goes on to use it.
    bool last = i + 1 == hostParts.size();
    std::shared_ptr<DirScan> scan = dir ? ScanOf(dir, last) : nullptr;
    std::string dos;
    if (scan) {
      size_t entry = scan->table().FindHost(host);
      if (entry == DirTable::npos) return false;
      dos = scan->table().dos(entry);
    } else {
      dos = UpperDosName(Utf8ToCp437(host));
    }
    if (dir) dir = OpenChild(dir, host, dos);
    if (dir) deepest = dir;
    names.push_back(std::move(dos));
  }
  // The folders on the way stay open: in a directory whose names cannot be read, an open
  // subdirectory is the only way from the name given to it back to its host name.
  hostPathDirs_.push_back(std::move(deepest));
  dosPath = DosPathText(letter, names);
  return true;
}

std::string HostDos::ShortNameOf(const std::string& dir, const std::string& typed) {
  Located located;
  if (typed.empty() || !Locate(dir, located) || located.drive->kind != DriveKind::kHost ||
      OpenDirs(located, located.names.size()) != kErrNone) {
    return {};
  }
  std::shared_ptr<DirScan> scan = ScanOf(located.dir);
  if (scan == nullptr) return {};
  const DirTable& table = scan->table();
  std::string dosForm = UpperDosName(Utf8ToCp437(typed));
  // Find tries the 8.3 names first and then the host names in any case; an exact host name
  // stands between the two.
  size_t found = table.Find(dosForm);
  if (found != DirTable::npos && table.dos(found) == dosForm) return dosForm;
  size_t exact = table.FindHost(typed);
  if (exact != DirTable::npos) return std::string(table.dos(exact));
  return found != DirTable::npos ? std::string(table.dos(found)) : std::string();
}

std::map<char, std::string> DriveMapFromEnvironment() {
  std::map<char, std::string> map;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string name = std::string("VLS_DRIVE_") + letter;
    if (const char* value = std::getenv(name.c_str())) map[letter] = value;
  }
  return map;
}

}  // namespace vls::platform
