#include "platform/host_find.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_time.h"
#include "platform/fcb_match.h"

namespace vls::platform {
namespace {

constexpr uint8_t kMaskedBits = kAttrHidden | kAttrSystem | kAttrDirectory;

bool StatEntry(int dirFd, const std::string& hostDir, const std::string& name, bool follow,
               struct stat& st) {
  int flags = follow ? 0 : AT_SYMLINK_NOFOLLOW;
  if (dirFd >= 0) return fstatat(dirFd, name.c_str(), &st, flags) == 0;
  std::string path = hostDir == "/" ? "/" + name : hostDir + "/" + name;
  return (follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) == 0;
}

// The attribute bits that the file type and the owner's write permission give.
uint8_t TypeAttributes(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) {
    return kAttrDirectory | ((st.st_mode & S_IWUSR) ? 0 : kAttrReadOnly);
  }
  if (S_ISREG(st.st_mode)) return kAttrArchive | ((st.st_mode & S_IWUSR) ? 0 : kAttrReadOnly);
  return 0;  // a FIFO, socket or device is shown bare, so that nothing tries to read it
}

// "." and "..", both carrying the listed directory's own time as DOS writes them.
void AddDotEntries(const std::string& hostDir, const std::string& fcbPattern, uint8_t mask,
                   std::vector<FindRecord>& out) {
  if (!MaskAllows(kAttrDirectory, mask)) return;
  struct stat st;
  uint32_t time = stat(hostDir.c_str(), &st) == 0 ? PackDosTime(st.st_mtime) : 0;
  for (const char* name : {".", ".."}) {
    if (FcbMatches(fcbPattern, FcbName(name))) out.push_back({kAttrDirectory, time, 0, name});
  }
}

void AddIfAllowed(FindRecord record, uint8_t mask, std::vector<FindRecord>& out) {
  if (MaskAllows(record.attr, mask)) out.push_back(std::move(record));
}

}  // namespace

bool MaskAllows(uint8_t attr, uint8_t mask) { return (attr & kMaskedBits & ~mask) == 0; }

FindRecord DescribeHostEntry(int dirFd, const std::string& hostDir, const NamedEntry& entry) {
  FindRecord record;
  record.name = entry.dos;
  struct stat st;
  if (StatEntry(dirFd, hostDir, entry.host, true, st)) {
    record.attr = TypeAttributes(st);
    record.size = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
    record.time = PackDosTime(st.st_mtime);
  } else if (StatEntry(dirFd, hostDir, entry.host, false, st)) {
    // A link that points nowhere is an empty plain file with the link's own time.
    record.attr = kAttrArchive;
    record.time = PackDosTime(st.st_mtime);
  }
  if (!entry.host.empty() && entry.host[0] == '.') record.attr |= kAttrHidden;
  return record;
}

int FindInHostDir(const std::string& hostDir, bool isRoot, const DirTable& table,
                  const std::string& pattern, uint8_t mask, std::vector<FindRecord>& out,
                  bool directoriesOnly) {
  out.clear();
  std::string fcbPattern = FcbPattern(pattern);
  if (!isRoot) AddDotEntries(hostDir, fcbPattern, mask, out);
  int dirFd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Names are matched before anything is asked of the host, so that a narrow pattern in a
  // large directory costs one compare per entry and no system call.
  for (const NamedEntry& entry : table.entries()) {
    if (directoriesOnly && entry.plainFile) continue;
    if (!FcbMatches(fcbPattern, FcbName(entry.dos))) continue;
    AddIfAllowed(DescribeHostEntry(dirFd, hostDir, entry), mask, out);
  }
  if (out.empty() && !HasWildcards(pattern)) {
    if (const NamedEntry* entry = table.Find(pattern)) {
      AddIfAllowed(DescribeHostEntry(dirFd, hostDir, *entry), mask, out);
    }
  }
  if (dirFd >= 0) close(dirFd);
  return out.empty() ? kErrFileNotFound : kErrNone;
}

}  // namespace vls::platform
