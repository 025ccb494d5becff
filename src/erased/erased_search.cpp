/*
 * Lists the entries of a FAT directory, erased ones included, by decoding its raw 32-byte entries
 * instead of asking DOS for them. Opening resolves the path through DOS, splits off the pattern,
 * opens a block reader on the drive and walks from the root down to the directory named. The find
 * calls then pull entries from that reader, filter them by name and attribute, and stop at each
 * match. A search must be opened before it finds anything, and the reader only moves forward.
 * Status and failed sector outlive the reader, so an error can be reported after closing.
 */
#include "erased/erased_search.h"

#include <cstring>

#include "util/bytes.h"
#include "util/text.h"

namespace vls::erased {
namespace {

// Directory entry, the fields read (offsets in bytes):
//
//    0  8  name (0x00 never used, 0xE5 erased, 0x05 stands for 0xE5, "." a dot entry)
//    8  3  extension     11  1  attributes    22  2  time    24  2  date
//   26  2  first cluster                      28  4  size
constexpr size_t kExtension = 8;
// Also the end of the extension, which fills bytes 8 to 10.
constexpr size_t kAttributes = 11;
constexpr size_t kTime = 22;
constexpr size_t kCluster = 26;
constexpr size_t kSize = 28;
constexpr uint8_t kLongName = 0x0F;
constexpr uint16_t kSubdirectoryMask =
    platform::kAttrDirectory | platform::kAttrHidden | platform::kAttrSystem;

// The top two bits of the attribute are ignored, so 0x4F counts as a long name just as 0x0F does.
bool IsLongName(uint8_t attr) { return (attr & 0x3F) == kLongName; }

// DOS's directory test: a search in the directory finds it there, whatever it holds.
bool DirectoryExists(platform::Dos& dos, const std::string& dir) {
  if (dir.empty()) return false;
  platform::FindState state;
  platform::FindRecord record;
  std::string pattern = dir + (dir.back() == '\\' ? "*.*" : "\\*.*");
  int error = dos.FindSubdirectories(pattern, kSubdirectoryMask, state, record);
  // Any other error, such as no matching file, still proves that the directory is there.
  return error != platform::kErrPathNotFound && error != platform::kErrInvalidDrive;
}

}  // namespace

bool IsNameCharacter(uint8_t c) {
  if (c >= 0x7F) return true;
  if ((c >= '0' && c <= '9') || (c >= '@' && c <= 'Z')) return true;
  // strchr also finds the terminating zero of its string, so a zero byte has to be ruled out
  // first.
  return c != 0 && std::strchr("!#$%&'()-^_`}~", c) != nullptr;
}

std::string DecodeEntryName(const uint8_t* entry) {
  uint8_t first = entry[0];
  if (first == 0x00) return {};
  if (first == '.') return entry[1] == '.' ? ".." : ".";
  // The two replacements exclude each other: a stored 0x05 becomes a real 0xE5 and must not then
  // be taken for the erased mark.
  if (first == 0x05) {
    first = 0xE5;
  } else if (first == 0xE5) {
    first = kErasedMarker;
  }
  // The marker 0x05 is no name character itself, so it needs its own exemption here.
  if (!IsNameCharacter(first) && first != kErasedMarker) return {};
  std::string name(1, static_cast<char>(first));
  for (size_t i = 1; i < kExtension; ++i) {
    if (IsNameCharacter(entry[i])) name += static_cast<char>(entry[i]);
  }
  // The first extension byte decides: if it is no name character, the dot and the whole extension
  // are dropped.
  if (IsNameCharacter(entry[kExtension])) {
    name += '.';
    for (size_t i = kExtension; i < kAttributes; ++i) {
      if (IsNameCharacter(entry[i])) name += static_cast<char>(entry[i]);
    }
  }
  return name;
}

int ErasedSearch::Open(const std::string& path, uint16_t mask) {
  Close();
  status_ = kStatusOk;
  std::string full = dos_.FullPath(path);
  if (full.empty()) full = path;
  // The full form of a directory drops its trailing backslash, which asks for all of it.
  if (!path.empty() && path.back() == '\\' && full.back() != '\\') full += '\\';
  PathParts parts = SplitPath(full);
  std::string dir = parts.dir;
  // "A:\" keeps its backslash, while "A:\GAMES\" is cut to "A:\GAMES" for the directory test.
  bool root = dir.size() == 3 && dir[1] == ':';
  if (dir.size() > 1 && dir.back() == '\\' && !root) dir.pop_back();
  if (!DirectoryExists(dos_, dir)) return status_ = kStatusPathNotFound;
  std::string completed = full;
  // "A:\DOCS\" becomes "A:\DOCS\*.*", and a last part without an extension, such as "README",
  // becomes "README.*".
  if (!completed.empty() && completed.back() == '\\') {
    completed += "*.*";
  } else if (parts.ext.empty()) {
    completed += ".*";
  }
  PathParts pattern = SplitPath(completed);
  pattern_ = pattern.name + pattern.ext;
  if (pattern.dir.size() < 2 || pattern.dir[1] != ':') return status_ = kStatusBadPath;
  drive_ = UpperText(pattern.dir.substr(0, 1))[0];
  mask_ = mask;
  reader_ = std::make_unique<DirectoryReader>(dos_, drive_, clusters_);
  listed_ = DirectoryClusters::kRootArea;
  if (int status = reader_->Open(largestFreeBlock_); status != kStatusOk) return status_ = status;
  // Skips the three characters of "A:\", so "A:\GAMES\OLD\" leaves "GAMES\OLD\"; nothing is left
  // for the root, which needs no walk.
  std::string below = pattern.dir.size() > 3 ? pattern.dir.substr(3) : std::string();
  if (below.empty()) return status_ = kStatusOk;
  return status_ = WalkPath(below);
}

int ErasedSearch::WalkPath(const std::string& below) {
  std::vector<std::string> components;
  for (size_t start = 0; start < below.size();) {
    size_t end = below.find('\\', start);
    if (end == std::string::npos) end = below.size();
    // Doubled backslashes give empty parts, which are skipped.
    if (end > start) components.push_back(below.substr(start, end - start));
    start = end + 1;
  }
  for (const std::string& component : components) {
    uint32_t cluster = 0;
    // A subdirectory whose directory a search of this run listed is entered at once.
    if (!clusters_ || !clusters_->FindSubdirectory(drive_, listed_, component, cluster)) {
      do {
        // Running out of blocks here gives status 2, even though DOS found the directory: "X{Y" on
        // disk decodes to "XY" and never equals the component.
        if (!reader_->ReadNextDirectoryBlock()) return ReaderStatus();
      } while (!FindComponent(component, cluster));
    }
    reader_->EnterSubdirectory(cluster);
    // Must follow each step down, because the next lookup and the subdirectories noted while
    // scanning are keyed by this cluster.
    listed_ = cluster;
  }
  return kStatusOk;
}

bool ErasedSearch::FindComponent(const std::string& component, uint32_t& cluster) const {
  const uint8_t* block = reader_->block().data();
  for (uint32_t i = 0; i < reader_->blockEntries(); ++i) {
    const uint8_t* entry = block + static_cast<size_t>(i) * 32;
    // An erased directory decodes with the marker in front, so it does not match the plain name it
    // had.
    if (!IsSubdirectory(entry) || DecodeEntryName(entry) != component) continue;
    cluster = le16(entry + kCluster);
    return true;
  }
  return false;
}

bool ErasedSearch::IsSubdirectory(const uint8_t* entry) {
  uint8_t attr = entry[kAttributes];
  // Only a directory can be on a path: a volume label of the same name in the root, or a
  // long-name piece that happens to decode to it, is not followed.
  return (attr & platform::kAttrDirectory) && !IsLongName(attr);
}

void ErasedSearch::NoteSubdirectory(const uint8_t* entry) {
  if (!clusters_ || !IsSubdirectory(entry)) return;
  std::string name = DecodeEntryName(entry);
  if (!name.empty()) clusters_->NoteSubdirectory(drive_, listed_, name, le16(entry + kCluster));
}

bool ErasedSearch::Accepted(const uint8_t* entry, FoundEntry& out) const {
  uint8_t attr = entry[kAttributes];
  // Pieces of long names are no entries of their own: their bytes would list as garbage.
  if (IsLongName(attr)) return false;
  std::string name = DecodeEntryName(entry);
  if (name.empty() || !WildMatch(name, pattern_)) return false;
  // With mask 0x10, an entry of attribute 0x20 is dropped, but one of attribute 0 passes whatever
  // the mask.
  if (attr != 0 && (attr & mask_) == 0) return false;
  out.attr = attr;
  // One 32-bit read takes both fields: the time at 22 in the low half, the date at 24 in the high
  // half.
  out.time = le32(entry + kTime);
  out.size = le32(entry + kSize);
  out.name = std::move(name);
  return true;
}

int ErasedSearch::Scan(FoundEntry& out, bool restOfBlock) {
  if (!reader_) return status_ = kStatusNoMore;
  // After a walk the buffer still holds a block of the parent directory, so the first find must
  // load a new block, while later ones finish the current block.
  bool readBlock = !restOfBlock;
  for (;;) {
    if (readBlock || reader_->blockEnd()) {
      if (!reader_->ReadNextDirectoryBlock()) return status_ = ReaderStatus();
    }
    readBlock = true;
    while (!reader_->blockEnd()) {
      DirectoryReader::RawEntry entry = reader_->NextRawEntry();
      // Comes before the filter, so that subdirectories hidden by the pattern or mask are noted
      // too.
      NoteSubdirectory(entry.data());
      if (Accepted(entry.data(), out)) return status_ = kStatusOk;
    }
  }
}

int ErasedSearch::ReaderStatus() {
  // Copied now because closing the search destroys the reader, and the error line may be asked for
  // afterwards.
  failedSector_ = reader_->failedSector();
  return reader_->status();
}

// Does not rewind: a second call goes on with the next block, so a fresh listing needs a new Open.
int ErasedSearch::FindFirst(FoundEntry& out) { return Scan(out, false); }

int ErasedSearch::FindNext(FoundEntry& out) { return Scan(out, true); }

std::string ErasedSearch::ErrorLine(const std::string& path) const {
  switch (status_) {
    case kStatusPathNotFound:
      return "Path not found";
    case kStatusNoParameterBlock:
      return "Can't find erased files on this type of disk";
    case kStatusReadError:
      return std::string("Can't find erased files, error reading drive ") + drive_ + ":, sector " +
             DecimalText(failedSector_);
    case kStatusNoMemory:
      return "Not enough RAM available to find erased files";
    case kStatusBadPath:
      return "Misinterpreted path name";
    case kStatusFatWidth:
      return "Sorry, can't determine if drive uses a 12- or 16-bit File Allocation Table.";
    default:
      // Status 2 from the path walk ends up here, and only this line uses the path.
      return "Error " + DecimalText(status_) + " attempting to read " + path;
  }
}

}  // namespace vls::erased
