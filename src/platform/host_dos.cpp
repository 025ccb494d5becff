/*
 * Answers DOS-style path, search and disk queries from host directories, with each drive letter
 * standing for a host folder. A path goes through two steps: Locate turns the text into a drive
 * and a list of components without touching the disk, then Walk finds the host name of each
 * component and builds the host path. Locate has to come first, since Walk relies on the drive and
 * components it sets. The other direction, from host path to DOS path, picks the drive with
 * DeepestDrive and looks up a short name at each level. Both directions share the drive map, where
 * each drive keeps its own current directory, and the directory tables that pair short names with
 * host names.
 */
#include "platform/host_dos.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/alias.h"
#include "platform/console.h"
#include "platform/dir_table.h"
#include "platform/dos_path.h"
#include "platform/host_file.h"
#include "platform/host_find.h"

namespace vls::platform {
namespace {

std::string RealPath(const std::string& path) {
  // Given a null buffer, realpath allocates the result itself, so it has to be freed here once
  // copied. A path that does not resolve comes back as an empty string.
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string out = real;
  free(real);
  return out;
}

std::string JoinHost(const std::string& dir, const std::string& name) {
  // A directory that already ends in "/", such as the root, gets no second one: "/" and "etc" give
  // "/etc".
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool IsDirectory(const std::string& hostPath) {
  struct stat st;
  return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The host components of `path` below `root`; false when `root` does not hold it.
bool PartsBelow(const std::string& root, const std::string& path, std::vector<std::string>& parts) {
  if (path.compare(0, root.size(), root) != 0) return false;
  // The match must end at a component boundary: root "/home" holds "/home/ann" but not
  // "/homework". A root ending in "/" already ends at one.
  if (path.size() > root.size() && root.back() != '/' && path[root.size()] != '/') return false;
  parts.clear();
  std::string rest = path.substr(root.size());
  size_t start = 0;
  while (start < rest.size()) {
    size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    // Empty stretches between slashes are dropped, so "/a//b" gives the parts a and b.
    if (end > start) parts.push_back(rest.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

// The short name a host directory entry is shown under, looked up in its parent; a parent
// that cannot be read gives the name's own upper-case form.
std::string ShortNameIn(const std::string& parentHost, const std::string& hostName) {
  DirTable table;
  if (table.Load(parentHost)) {
    if (const NamedEntry* entry = table.FindHost(hostName)) return entry->dos;
  }
  return UpperDosName(Utf8ToCp437(hostName));
}

// Finds a component in a directory whose names cannot be listed (search permission without
// read permission): only the name as given, or in lower case, can be tried.
bool FindUnlisted(const std::string& dirHost, const std::string& name, std::string& host) {
  std::string lower = name;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const std::string& candidate : {name, lower}) {
    struct stat st;
    // lstat accepts a link whose target is missing, since the name itself is there.
    if (lstat(JoinHost(dirHost, candidate).c_str(), &st) == 0) {
      host = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace

HostDos::HostDos(const std::map<char, std::string>& drives, const std::string& workingDirectory) {
  std::map<char, std::string> map = drives;
  // C: stands for the whole host tree unless the caller has mapped it, because try_emplace leaves
  // an existing entry alone, even one with an empty path.
  map.try_emplace('C', "/");
  for (const auto& [letter, path] : map) {
    if (letter < 'A' || letter > 'Z') continue;
    Drive drive;
    struct stat st;
    std::string real = path.empty() ? std::string() : RealPath(path);
    if (!real.empty() && stat(real.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) {
        drive.kind = DriveKind::kHost;
        drive.root = real;
      } else if (S_ISREG(st.st_mode)) {
        // The letter exists, but Walk refuses it because its kind is not kHost.
        drive.kind = DriveKind::kBadImage;
      }
    }
    // The letter is entered even when its path could not be used, so FindDrive still knows it.
    // Only kHost drives have a root set.
    drives_[letter] = std::move(drive);
  }
  StartIn(workingDirectory);
}

// Finds the drive whose root lies closest above `hostPath`. With C: at "/" and D: at "/home/ann",
// the path "/home/ann/src" fits both, but D: wins with a root of 9 characters against 1, leaving
// the single part "src". The roots are real paths and the comparison is textual, so `hostPath`
// must be a real path too, at least in its folders. The outputs are untouched when it returns
// false.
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

void HostDos::StartIn(const std::string& workingDirectory) {
  std::vector<std::string> hostParts;
  // When no drive holds the working directory, or it cannot be resolved, current_ and every
  // drive's directory stay as they were.
  if (!DeepestDrive(RealPath(workingDirectory), current_, hostParts)) return;
  Drive& drive = drives_[current_];
  std::string dir = drive.root;
  for (std::string& host : hostParts) {
    // The short name belongs to the parent's listing, so it is looked up before `dir` moves down a
    // level.
    std::string dos = ShortNameIn(dir, host);
    dir = JoinHost(dir, host);
    drive.cwd.push_back({std::move(dos), std::move(host)});
  }
}

HostDos::Drive* HostDos::FindDrive(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  auto it = drives_.find(letter);
  return it == drives_.end() ? nullptr : &it->second;
}

// Works on text alone and fails only for an unknown drive letter; out.letter is set even then.
// With a current directory of SRC\LIB, "..\INC" starts as SRC, LIB, loses LIB and gains INC.
// Components taken from the current directory keep their host names, while typed ones get an empty
// host name for Walk to fill in.
bool HostDos::Locate(const std::string& path, Resolved& out) {
  DosPath parsed = ParseDosPath(path);
  out.letter = parsed.drive != 0 ? parsed.drive : current_;
  out.drive = FindDrive(out.letter);
  if (out.drive == nullptr) return false;
  const std::vector<PathPart>& cwd = out.drive->cwd;
  out.parts.clear();
  if (!parsed.absolute) out.parts = cwd;
  for (const std::string& part : parsed.parts) {
    if (part == ".") continue;
    if (part == "..") {
      // At the root there is nothing to go up to, so further ".." parts are ignored.
      if (!out.parts.empty()) out.parts.pop_back();
      continue;
    }
    out.parts.push_back({UpperDosName(part), std::string()});
  }
  // Components that spell out the current directory are already known on the host, so an
  // absolute path into it is not looked up again from the root.
  for (size_t i = 0; i < out.parts.size() && i < cwd.size(); ++i) {
    PathPart& part = out.parts[i];
    if (!part.host.empty()) continue;
    // Below the first difference the path is in another folder, where an equal name would be a
    // different entry.
    if (part.dos != cwd[i].dos) break;
    part.host = cwd[i].host;
  }
  return true;
}

// Fills in missing host names from the root down and sets hostPath only on success. After a
// failure, the components already found keep their names, which FullPath relies on. With no
// components the result is the drive's root.
int HostDos::Walk(Resolved& path, bool lastIsDirectory) {
  if (path.drive->kind != DriveKind::kHost) return kErrPathNotFound;
  std::string dir = path.drive->root;
  size_t count = path.parts.size();
  for (size_t i = 0; i < count; ++i) {
    PathPart& part = path.parts[i];
    bool last = i + 1 == count;
    // Only a missing last component counts as a missing file; a gap higher up, or a missing folder
    // where one is required, is a missing path.
    int missing = last && !lastIsDirectory ? kErrFileNotFound : kErrPathNotFound;
    if (part.host.empty()) {
      if (std::shared_ptr<const DirTable> table = tables_.Get(dir)) {
        const NamedEntry* entry = table->Find(part.dos);
        if (entry == nullptr) return missing;
        // The typed name may have matched a long host name, so the DOS name is replaced as well.
        part = {entry->dos, entry->host};
      } else if (!FindUnlisted(dir, part.dos, part.host)) {
        return missing;
      }
    }
    dir = JoinHost(dir, part.host);
    // This also covers components known from the current directory, so a folder removed since then
    // is noticed. Links to folders pass, because stat follows them.
    if ((!last || lastIsDirectory) && !IsDirectory(dir)) return kErrPathNotFound;
  }
  path.hostPath = dir;
  return kErrNone;
}

bool HostDos::ResolveEntry(const std::string& path, Resolved& out) {
  // A drive's root is refused, as it is not an entry in any folder.
  return Locate(path, out) && !out.parts.empty() && Walk(out, false) == kErrNone;
}

bool HostDos::CurrentDirectory(char drive, std::string& out) {
  Drive* d = FindDrive(drive);
  if (d == nullptr || d->kind == DriveKind::kUnreadable) return false;
  std::vector<std::string> names;
  for (const PathPart& part : d->cwd) names.push_back(part.dos);
  // Clearing bit 0x20 makes the letter upper case: 'd' (0x64) becomes 'D' (0x44).
  out = DosPathText(static_cast<char>(drive & ~0x20), names);
  return true;
}

bool HostDos::ChangeDirectory(const std::string& path) {
  Resolved resolved;
  if (path.empty() || !Locate(path, resolved) || Walk(resolved, true) != kErrNone) return false;
  // Assigned only after the whole path has been walked, so a failed change keeps the old
  // directory. The drive named in the path is changed, while current_ stays the same.
  resolved.drive->cwd = std::move(resolved.parts);
  return true;
}

std::string HostDos::FullPath(const std::string& path) {
  Resolved resolved;
  if (!Locate(path, resolved)) return {};
  // The components that exist take the names the listing shows for them, so a path typed
  // with long host names comes back in 8.3 form.
  if (resolved.drive->kind == DriveKind::kHost) Walk(resolved, false);
  std::vector<std::string> names;
  for (const PathPart& part : resolved.parts) names.push_back(part.dos);
  return DosPathText(resolved.letter, names);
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
  std::string dirText, last;
  SplitLastPart(pattern, dirText, last);
  Resolved dir;
  if (!Locate(dirText, dir)) return kErrInvalidDrive;
  if (Walk(dir, true) != kErrNone) return kErrPathNotFound;
  // A host drive has no volume label, so a search for the label alone finds nothing.
  if (mask == kAttrVolume) return kErrFileNotFound;
  std::shared_ptr<const DirTable> table = tables_.Get(dir.hostPath);
  // Walk can pass through a folder that allows entry but not reading; searching it needs the
  // listing, so it ends here.
  if (table == nullptr) return kErrPathNotFound;
  int error = FindInHostDir(dir.hostPath, dir.parts.empty(), *table, last, mask, state.matches,
                            directoriesOnly);
  if (error != kErrNone) return error;
  return FindNext(state, out);
}

namespace {

// Free and total space of the file system that holds `hostPath`.
bool HostFreeSpace(const std::string& hostPath, DiskSpace& out) {
  struct statvfs vfs;
  if (statvfs(hostPath.c_str(), &vfs) != 0) return false;
  // Some file systems leave the fragment size 0; the block size then stands in, so that no
  // caller ever rounds to clusters of 0 bytes.
  uint64_t unit = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
  if (unit == 0 || unit > UINT32_MAX) return false;
  // f_bavail leaves out blocks reserved for privileged users. Widening before the multiplication
  // keeps large disks from overflowing.
  out.freeBytes = static_cast<uint64_t>(vfs.f_bavail) * unit;
  out.totalBytes = static_cast<uint64_t>(vfs.f_blocks) * unit;
  out.clusterSize = static_cast<uint32_t>(unit);
  return true;
}

}  // namespace

bool HostDos::FreeSpace(char drive, DiskSpace& out) {
  Drive* d = FindDrive(drive);
  return d != nullptr && d->kind == DriveKind::kHost && HostFreeSpace(d->root, out);
}

// Measures the directory itself first, because another file system may be mounted below the
// drive's root. If the directory cannot be reached, the figures for the root are used.
bool HostDos::FreeSpaceOf(const std::string& directory, DiskSpace& out) {
  Resolved resolved;
  if (Locate(directory, resolved) && resolved.drive->kind == DriveKind::kHost &&
      Walk(resolved, true) == kErrNone && HostFreeSpace(resolved.hostPath, out)) {
    return true;
  }
  return FreeSpace(resolved.letter ? resolved.letter : current_, out);
}

bool HostDos::VolumeSerial(char drive, uint32_t& serial) {
  Drive* d = FindDrive(drive);
  struct statvfs vfs;
  if (d == nullptr || d->kind != DriveKind::kHost || statvfs(d->root.c_str(), &vfs) != 0) {
    return false;
  }
  uint64_t fsid = static_cast<uint64_t>(vfs.f_fsid);
  // Folds both halves into 32 bits: 0x0000000100000002 gives 1 ^ 2 = 3. A result of 0 is reported
  // as no serial.
  serial = static_cast<uint32_t>(fsid ^ (fsid >> 32));
  return serial != 0;
}

std::unique_ptr<File> HostDos::Open(const std::string& path) {
  Resolved resolved;
  if (!ResolveEntry(path, resolved)) return nullptr;
  return OpenRegularFile(resolved.hostPath);
}

bool HostDos::FileExists(const std::string& path) {
  Resolved resolved;
  if (!ResolveEntry(path, resolved)) return false;
  struct stat st;
  // stat sees through links, so a link to a folder is not a file. When the target is missing,
  // lstat finds the link itself, which then counts as one.
  if (stat(resolved.hostPath.c_str(), &st) != 0 && lstat(resolved.hostPath.c_str(), &st) != 0) {
    return false;
  }
  return !S_ISDIR(st.st_mode);
}

bool HostDos::IsLinkedDirectory(const std::string& path) {
  Resolved resolved;
  if (!ResolveEntry(path, resolved)) return false;
  struct stat st;
  // lstat looks at the entry itself; stat would follow the link and S_ISLNK could never hold.
  return lstat(resolved.hostPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool HostDos::HostPath(const std::string& path, std::string& hostPath) {
  Resolved resolved;
  // Unlike ResolveEntry, this accepts a drive's root and returns its host folder.
  if (!Locate(path, resolved) || Walk(resolved, false) != kErrNone) return false;
  hostPath = resolved.hostPath;
  return true;
}

bool HostDos::DosPathOfHost(const std::string& hostPath, std::string& dosPath) {
  char letter = 0;
  std::vector<std::string> hostParts;
  if (!DeepestDrive(hostPath, letter, hostParts)) return false;
  std::string dir = drives_[letter].root;
  std::vector<std::string> names;
  for (const std::string& host : hostParts) {
    // Each component takes the 8.3 name the listing of its parent shows for it.
    if (std::shared_ptr<const DirTable> table = tables_.Get(dir)) {
      const NamedEntry* entry = table->FindHost(host);
      // A parent that can be read but does not list the name means the path has no DOS form; only
      // an unreadable parent falls back to the upper-case name.
      if (entry == nullptr) return false;
      names.push_back(entry->dos);
    } else {
      names.push_back(UpperDosName(Utf8ToCp437(host)));
    }
    dir = JoinHost(dir, host);
  }
  dosPath = DosPathText(letter, names);
  return true;
}

std::string HostDos::ShortNameOf(const std::string& dir, const std::string& typed) {
  Resolved resolved;
  if (typed.empty() || !Locate(dir, resolved) || Walk(resolved, true) != kErrNone) return {};
  std::shared_ptr<const DirTable> table = tables_.Get(resolved.hostPath);
  if (table == nullptr) return {};
  std::string dosForm = UpperDosName(Utf8ToCp437(typed));
  // Find tries the 8.3 names first and then the host names in any case; an exact host name
  // stands between the two.
  const NamedEntry* found = table->Find(dosForm);
  if (found != nullptr && found->dos == dosForm) return found->dos;
  // Where "Long File Name" and "LONG FILE NAME" share a folder, a search in any case could return
  // either, so the exact spelling decides.
  if (const NamedEntry* exact = table->FindHost(typed)) return exact->dos;
  return found != nullptr ? found->dos : std::string();
}

std::map<char, std::string> DriveMapFromEnvironment() {
  std::map<char, std::string> map;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string name = std::string("VLS_DRIVE_") + letter;
    // VLS_DRIVE_D=/srv maps D: to /srv. A variable set to nothing is kept as an empty path, which
    // gives the letter no root.
    if (const char* value = std::getenv(name.c_str())) map[letter] = value;
  }
  return map;
}

}  // namespace vls::platform
