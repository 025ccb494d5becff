#include "platform/image/image_dos.h"

#include <algorithm>
#include <array>
#include <functional>

#include "platform/alias.h"
#include "platform/cp437.h"
#include "platform/dos_path.h"
#include "platform/fcb_match.h"
#include "platform/host_file.h"
#include "util/bytes.h"

namespace vls::platform {
namespace {

// Directory entry, 32 bytes (offsets in bytes):
//
//    0  8  name, blank padded (0x00 never used, 0xE5 erased, 0x05 stands for 0xE5)
//    8  3  extension       11  1  attributes (0x0F: a piece of a long name)
//   20  2  first cluster, high 16 bits (FAT32)
//   22  2  time            24  2  date       26  2  first cluster    28  4  size
constexpr size_t kEntryBytes = 32;
constexpr size_t kAttributes = 11;
constexpr size_t kClusterHigh = 20;
constexpr size_t kTime = 22;
constexpr size_t kCluster = 26;
constexpr size_t kSize = 28;
constexpr uint8_t kNeverUsed = 0x00;
constexpr uint8_t kErasedMark = 0xE5;
constexpr uint8_t kStandsForE5 = 0x05;
constexpr uint8_t kLongName = 0x0F;
// What absolute sector reads keep: a whole floppy, or the FAT and the directories of a larger
// disk that the erased search comes back to.
constexpr size_t kKeptSectorBytes = 4 << 20;
// Absolute sector reads take the aligned 8 KB around the sectors asked for: the rest of the
// root area, of the FAT, of the cluster.
constexpr size_t kSectorGroupBytes = 8192;

bool IsLongName(uint8_t attr) { return (attr & 0x3F) == kLongName; }

// Upper case as DOS keeps names, byte by byte from a table: every entry of every directory
// read passes through it.
const std::array<char, 256>& UpperBytes() {
  static const std::array<char, 256> table = [] {
    std::array<char, 256> upper{};
    for (size_t c = 0; c < upper.size(); ++c) {
      upper[c] = UpperDosName(std::string(1, static_cast<char>(c)))[0];
    }
    return upper;
  }();
  return table;
}

// The name of a live entry as DOS gives it: "NAME.EXT" without the padding blanks, a first
// byte 0x05 given back as 0xE5.
void DecodeName(const uint8_t* raw, std::string& name) {
  size_t base = 8, ext = 3;
  while (base > 0 && raw[base - 1] == ' ') --base;
  while (ext > 0 && raw[8 + ext - 1] == ' ') --ext;
  name.assign(reinterpret_cast<const char*>(raw), base);
  if (base > 0 && raw[0] == kStandsForE5) name[0] = static_cast<char>(kErasedMark);
  if (ext > 0) {
    name += '.';
    name.append(reinterpret_cast<const char*>(raw + 8), ext);
  }
}

// Long-name entry, 32 bytes, standing before the entry it names, the last piece first
// (offsets in bytes):
//
//    0  1  piece number 1 to 20, 0x40 added on the last     1 10  characters 1-5 (UTF-16)
//   11  1  attributes 0x0F     12  1  type 0     13  1  checksum of the 8.3 name
//   14 12  characters 6-11     26  2  cluster 0  28  4  characters 12-13
constexpr size_t kLongNameChecksum = 13;
constexpr uint8_t kLastPiece = 0x40;
constexpr int kMostPieces = 20;
constexpr size_t kPieceChars[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

// The checksum that a long name's pieces carry of the 8.3 name they belong to.
uint8_t ShortNameChecksum(const uint8_t* raw) {
  uint8_t sum = 0;
  for (size_t i = 0; i < 11; ++i) {
    sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + raw[i]);
  }
  return sum;
}

void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// UTF-16 to UTF-8, up to the first 0; a surrogate without its partner becomes U+FFFD.
std::string Utf16ToUtf8(const std::vector<uint16_t>& units) {
  std::string out;
  for (size_t i = 0; i < units.size() && units[i] != 0; ++i) {
    uint32_t c = units[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

// The long name (UTF-8) of the live entry at byte `at` of a directory's entries: the pieces
// that stand right before it, numbered from 1 up to the last one and each carrying the
// checksum of its 8.3 name. Empty when there are none, or any piece is missing, out of order,
// erased or of another entry, as a long-name drive then shows the 8.3 name alone.
std::string LongNameBefore(const std::vector<uint8_t>& entries, size_t at) {
  uint8_t sum = ShortNameChecksum(entries.data() + at);
  std::vector<uint16_t> units;
  for (int piece = 1; piece <= kMostPieces && at >= kEntryBytes; ++piece) {
    at -= kEntryBytes;
    const uint8_t* raw = entries.data() + at;
    if (!IsLongName(raw[kAttributes]) || raw[kLongNameChecksum] != sum ||
        (raw[0] & ~kLastPiece) != piece) {
      return {};
    }
    for (size_t offset : kPieceChars) units.push_back(le16(raw + offset));
    if (raw[0] & kLastPiece) return Utf16ToUtf8(units);
  }
  return {};
}

// The name of an entry without long-name pieces whose case bits (offset 12: 0x08 the name,
// 0x10 the extension in small letters) ask for small letters, as Linux and Windows store
// "readme.txt"; empty when they do not.
constexpr size_t kCase = 12;
constexpr uint8_t kSmallName = 0x08, kSmallExtension = 0x10;

bool HasCaseBits(const uint8_t* raw) { return (raw[kCase] & (kSmallName | kSmallExtension)) != 0; }

std::string CaseBitsName(const uint8_t* raw) {
  uint8_t bits = raw[kCase] & (kSmallName | kSmallExtension);
  if (bits == 0) return {};
  std::string name;
  DecodeName(raw, name);
  size_t dot = name.find('.');
  for (size_t i = 0; i < name.size(); ++i) {
    bool small = i < dot ? (bits & kSmallName) : (bits & kSmallExtension);
    if (small && name[i] >= 'A' && name[i] <= 'Z') name[i] = static_cast<char>(name[i] + 32);
  }
  return Cp437ToUtf8(name);
}

// A file read through its cluster chain. The chain is looked up at the first read and kept
// as runs of consecutive clusters; a chain shorter than the size reads short.
class ImageFile : public File {
 public:
  ImageFile(std::shared_ptr<FatVolume> volume, uint32_t firstCluster, uint32_t size)
      : volume_(std::move(volume)), first_(firstCluster), size_(size) {}
  int64_t Size() const override { return size_; }
  int64_t ReadAt(int64_t offset, void* buffer, size_t length) override;

 private:
  void LoadChain();

  std::shared_ptr<FatVolume> volume_;
  uint32_t first_;
  int64_t size_;
  bool loaded_ = false;
  std::vector<ClusterRun> runs_;
  std::vector<uint64_t> runStarts_;  // index in the file of each run's first cluster
};

void ImageFile::LoadChain() {
  loaded_ = true;
  uint64_t clusterBytes = volume_->layout().ClusterBytes();
  uint64_t needed = (static_cast<uint64_t>(size_) + clusterBytes - 1) / clusterBytes;
  runs_ = volume_->Chain(first_, needed);
  uint64_t index = 0;
  for (const ClusterRun& run : runs_) {
    runStarts_.push_back(index);
    index += run.count;
  }
}

int64_t ImageFile::ReadAt(int64_t offset, void* buffer, size_t length) {
  if (offset < 0 || offset >= size_) return 0;
  if (!loaded_) LoadChain();
  length = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(length), size_ - offset));
  uint64_t clusterBytes = volume_->layout().ClusterBytes();
  uint8_t* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < length) {
    uint64_t at = static_cast<uint64_t>(offset) + done;
    uint64_t index = at / clusterBytes;
    auto it = std::upper_bound(runStarts_.begin(), runStarts_.end(), index);
    if (it == runStarts_.begin()) break;
    size_t run = static_cast<size_t>(it - runStarts_.begin() - 1);
    uint64_t inRun = index - runStarts_[run];
    if (inRun >= runs_[run].count) break;  // the chain ended before the size did
    uint64_t within = at % clusterBytes;
    uint64_t contiguous = (runs_[run].count - inRun) * clusterBytes - within;
    size_t n = static_cast<size_t>(std::min<uint64_t>(length - done, contiguous));
    uint32_t cluster = runs_[run].first + static_cast<uint32_t>(inRun);
    int64_t got = volume_->ReadBytes(volume_->ClusterOffset(cluster) + within, out + done, n);
    if (got < 0) return done > 0 ? static_cast<int64_t>(done) : -1;
    done += static_cast<size_t>(got);
    if (static_cast<size_t>(got) < n) break;
  }
  return static_cast<int64_t>(done);
}

// The drive parameter block, DOS 4 and later (offsets in bytes):
//
//    0  1  drive (0 = A)     1  1  unit            2  2  bytes per sector
//    4  1  highest sector in a cluster             5  1  cluster shift
//    6  2  reserved sectors  8  1  FAT copies      9  2  root entries
//   11  2  first data sector                      13  2  highest cluster
//   15  2  sectors per FAT  17  2  first root sector  19  4  driver header
//   23  1  media           24  1  accessed flag   25  4  next block
//   29  2  next free cluster hint                 31  2  free clusters (0xFFFF unknown)
constexpr size_t kDpbBytes = 33;

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

ImageDos::ImageDos(char letter, std::unique_ptr<FatVolume> volume)
    : volume_(std::move(volume)),
      paths_(static_cast<char>(letter & ~0x20), volume_->Root()),
      sectors_(volume_->layout().bytesPerSector, kKeptSectorBytes,
               kSectorGroupBytes / volume_->layout().bytesPerSector) {}

std::shared_ptr<const ImageDos::ReadDirectory> ImageDos::Read(DirectoryId id) {
  if (std::shared_ptr<const ReadDirectory> kept =
          recent_.Find([id](const ReadDirectory& dir) { return dir.id == id; })) {
    return kept;
  }
  auto dir = std::make_shared<ReadDirectory>();
  dir->id = id;
  dir->bytes = volume_->Directory(id);
  dir->live.reserve(dir->bytes.size() / kEntryBytes);
  dir->fcbs.reserve(dir->bytes.size() / kEntryBytes * 11);
  const std::array<char, 256>& upper = UpperBytes();
  for (size_t at = 0; at + kEntryBytes <= dir->bytes.size(); at += kEntryBytes) {
    const uint8_t* raw = dir->bytes.data() + at;
    if (raw[0] == kNeverUsed) break;
    if (raw[0] == kErasedMark || IsLongName(raw[kAttributes])) continue;
    // An entry whose name and extension are all blanks names nothing.
    if (std::all_of(raw, raw + 11, [](uint8_t c) { return c == ' '; })) continue;
    dir->live.push_back(at);
    char fcb[11];
    for (size_t i = 0; i < 11; ++i) fcb[i] = upper[raw[i]];
    if (raw[0] == kStandsForE5) fcb[0] = upper[kErasedMark];
    dir->fcbs.append(fcb, sizeof fcb);
  }
  IndexNames(*dir);
  recent_.Keep(dir);
  return dir;
}

void ImageDos::IndexNames(ReadDirectory& dir) {
  // A pass over a few entries costs less than the table.
  constexpr size_t kIndexedFrom = 64;
  if (dir.live.size() < kIndexedFrom) return;
  dir.byName.reserve(dir.live.size());
  for (size_t i = 0; i < dir.live.size(); ++i) {
    if (dir.bytes[dir.live[i] + kAttributes] & kAttrVolume) continue;
    dir.byName.try_emplace(std::string_view(dir.fcbs).substr(i * 11, 11), i);
  }
}

template <typename Visit>
void ImageDos::ForEachEntry(DirectoryId id, Visit visit) {
  std::shared_ptr<const ReadDirectory> dir = Read(id);
  for (size_t i = 0; i < dir->live.size(); ++i) {
    StoredEntry stored{dir->bytes.data() + dir->live[i],
                       std::string_view(dir->fcbs).substr(i * 11, 11)};
    if (!visit(stored)) return;
  }
}

ImageDos::Entry ImageDos::Decode(const StoredEntry& stored) const {
  const uint8_t* raw = stored.bytes;
  Entry entry;
  DecodeName(raw, entry.name);
  entry.attr = raw[kAttributes];
  entry.time = le32(raw + kTime);
  entry.size = le32(raw + kSize);
  bool fat32 = volume_->layout().fatBits == 32;
  entry.cluster = le16(raw + kCluster) | (fat32 ? le16(raw + kClusterHigh) << 16 : 0);
  return entry;
}

DirectoryId ImageDos::DirectoryOf(const Entry& entry) const {
  return volume_->IsCluster(entry.cluster) ? entry.cluster : kEmptyDirectory;
}

bool ImageDos::Lookup(DirectoryId dir, const std::string& name, Entry& out) {
  std::string fcb = FcbName(name);
  if (std::shared_ptr<const ReadDirectory> read = Read(dir); !read->byName.empty()) {
    auto it = read->byName.find(fcb);
    if (it == read->byName.end()) return false;
    size_t i = it->second;
    out = Decode(
        {read->bytes.data() + read->live[i], std::string_view(read->fcbs).substr(i * 11, 11)});
    return true;
  }
  bool found = false;
  ForEachEntry(dir, [&](const StoredEntry& e) {
    if (e.fcb != fcb || (e.attr() & kAttrVolume)) return true;
    out = Decode(e);
    found = true;
    return false;
  });
  return found || LookupLongName(dir, name, out);
}

std::string ImageDos::LongNameOf(const ReadDirectory& dir, size_t index) {
  std::string name = LongNameBefore(dir.bytes, dir.live[index]);
  return name.empty() ? CaseBitsName(dir.bytes.data() + dir.live[index]) : name;
}

bool ImageDos::FindLongName(DirectoryId id, const std::function<bool(const std::string&)>& wanted,
                            Entry& out) {
  std::shared_ptr<const ReadDirectory> dir = Read(id);
  for (size_t i = 0; i < dir->live.size(); ++i) {
    const uint8_t* raw = dir->bytes.data() + dir->live[i];
    if (raw[kAttributes] & kAttrVolume) continue;
    // Most entries have no long name: the entry before them is no piece of one, and their
    // case bits ask for no small letters.
    size_t at = dir->live[i];
    bool piece = at >= kEntryBytes && IsLongName(dir->bytes[at - kEntryBytes + kAttributes]);
    if (!piece && !HasCaseBits(raw)) continue;
    std::string longName = LongNameOf(*dir, i);
    if (longName.empty() || !wanted(longName)) continue;
    out = Decode(StoredEntry{raw, std::string_view(dir->fcbs).substr(i * 11, 11)});
    return true;
  }
  return false;
}

bool ImageDos::LookupLongName(DirectoryId dir, const std::string& name, Entry& out) {
  // `name` is a DOS name: code page 437 in upper case, as the long name is compared.
  return FindLongName(
      dir,
      [&name](const std::string& longName) { return UpperDosName(Utf8ToCp437(longName)) == name; },
      out);
}

std::string ImageDos::ShortNameOf(const std::string& dir, const std::string& typed) {
  std::vector<std::string> parts;
  Located located;
  if (typed.empty() || !Components(dir, parts) || !Resolve(parts, located)) return {};
  DirectoryId id = located.dirs.back();
  // The 8.3 name first, then the long name exactly as typed, then in any case.
  std::string dosForm = UpperDosName(Utf8ToCp437(typed));
  Entry entry;
  // The 8.3 name as it is, not as far as its fields reach ("READ ME FIRST.TXT" is no "READ
  // ME.TXT").
  if (Lookup(id, dosForm, entry) && UpperDosName(entry.name) == dosForm) return entry.name;
  auto exact = [&typed](const std::string& longName) { return longName == typed; };
  if (FindLongName(id, exact, entry) || LookupLongName(id, dosForm, entry)) return entry.name;
  return {};
}

bool ImageDos::Subdirectory(DirectoryId dir, const std::string& part, std::string& name,
                            DirectoryId& child) {
  Entry entry;
  if (!Lookup(dir, part, entry) || !(entry.attr & kAttrDirectory)) return false;
  child = DirectoryOf(entry);
  name = std::move(entry.name);
  return true;
}

bool ImageDos::Resolve(const std::vector<std::string>& parts, Located& out) {
  return paths_.Resolve(parts, out, std::bind_front(&ImageDos::Subdirectory, this));
}

bool ImageDos::LookupPath(const std::string& path, Entry& out) {
  Located dir;
  std::string last;
  return paths_.LocateEntry(path, dir, last, std::bind_front(&ImageDos::Subdirectory, this)) &&
         Lookup(dir.dirs.back(), last, out);
}

bool ImageDos::CurrentDirectory(char drive, std::string& out) {
  return paths_.CurrentDirectory(drive, out);
}

bool ImageDos::ChangeDirectory(const std::string& path) {
  return paths_.ChangeDirectory(path, std::bind_front(&ImageDos::Subdirectory, this));
}

std::string ImageDos::FullPath(const std::string& path) {
  return paths_.FullPath(path, std::bind_front(&ImageDos::Subdirectory, this));
}

class ImageDos::Search : public FindSource {
 public:
  Search(std::shared_ptr<const ReadDirectory> dir, std::string pattern, uint8_t mask,
         bool directoriesOnly, bool longNames)
      : dir_(std::move(dir)),
        pattern_(std::move(pattern)),
        mask_(mask),
        directoriesOnly_(directoriesOnly),
        longNames_(longNames) {}

  int Next(FindRecord& out) override {
    while (next_ < dir_->live.size()) {
      size_t i = next_++;
      const uint8_t* raw = dir_->bytes.data() + dir_->live[i];
      uint8_t attr = raw[kAttributes];
      if (directoriesOnly_ && !(attr & kAttrDirectory)) continue;
      if (!FcbMatches(pattern_, std::string_view(dir_->fcbs).substr(i * 11, 11))) continue;
      // The label comes only when the mask asks for it, and alone for the label bit alone.
      bool wanted = attr & kAttrVolume ? (mask_ & kAttrVolume) != 0
                                       : mask_ != kAttrVolume && MaskAllows(attr, mask_);
      if (!wanted) continue;
      Record(i, out);
      return kErrNone;
    }
    return kErrNoMoreFiles;
  }

  uint32_t Place() const override { return static_cast<uint32_t>(next_ - 1); }

  bool Again(uint32_t place, FindRecord& out) const override {
    if (place >= dir_->live.size()) return false;
    Record(place, out);
    return true;
  }

 private:
  void Record(size_t i, FindRecord& out) const {
    const uint8_t* raw = dir_->bytes.data() + dir_->live[i];
    DecodeName(raw, out.name);
    out.attr = raw[kAttributes];
    out.time = le32(raw + kTime);
    out.size = le32(raw + kSize);
    out.longName = longNames_ ? LongNameOf(*dir_, i) : std::string();
  }

  std::shared_ptr<const ReadDirectory> dir_;
  std::string pattern_;
  uint8_t mask_;
  bool directoriesOnly_;
  bool longNames_;
  size_t next_ = 0;
};

int ImageDos::FindFirst(const std::string& pattern, uint8_t mask, FindState& state,
                        FindRecord& out) {
  return Find(pattern, mask, state, out, false);
}

int ImageDos::FindSubdirectories(const std::string& pattern, uint8_t mask, FindState& state,
                                 FindRecord& out) {
  return Find(pattern, mask, state, out, true);
}

int ImageDos::Find(const std::string& pattern, uint8_t mask, FindState& state, FindRecord& out,
                   bool directoriesOnly) {
  state = FindState();
  Located dir;
  std::string last;
  int error =
      paths_.LocatePattern(pattern, dir, last, std::bind_front(&ImageDos::Subdirectory, this));
  if (error != kErrNone) return error;
  auto search = std::make_shared<Search>(Read(dir.dirs.back()), FcbPattern(last), mask,
                                         directoriesOnly, keepLongNames_);
  state.source = search;
  return search->Next(out) == kErrNone ? kErrNone : kErrFileNotFound;
}

bool ImageDos::FreeSpace(char drive, DiskSpace& out) {
  if (!paths_.IsDrive(drive)) return false;
  uint64_t clusterBytes = volume_->layout().ClusterBytes();
  out.freeBytes = volume_->FreeClusters() * clusterBytes;
  out.totalBytes = static_cast<uint64_t>(volume_->layout().dataClusters) * clusterBytes;
  out.clusterSize = static_cast<uint32_t>(clusterBytes);
  return true;
}

bool ImageDos::VolumeSerial(char drive, uint32_t& serial) {
  if (!paths_.IsDrive(drive) || !volume_->layout().hasSerial) return false;
  serial = volume_->layout().serial;
  return true;
}

std::unique_ptr<File> ImageDos::Open(const std::string& path) {
  Entry entry;
  if (!LookupPath(path, entry) || (entry.attr & (kAttrDirectory | kAttrVolume))) return nullptr;
  return std::make_unique<ImageFile>(volume_, entry.cluster, entry.size);
}

bool ImageDos::FileExists(const std::string& path) {
  Entry entry;
  return LookupPath(path, entry) && !(entry.attr & (kAttrDirectory | kAttrVolume));
}

bool ImageDos::IsLinkedDirectory(const std::string& path) {
  std::vector<std::string> parts;
  Located located;
  if (!Components(path, parts) || !Resolve(parts, located)) return false;
  DirectoryId dir = located.dirs.back();
  if (located.dirs.size() < 2) return false;
  if (std::find(located.dirs.begin(), located.dirs.end() - 1, dir) != located.dirs.end() - 1) {
    return true;
  }
  // A directory is let in once, whichever path leads there: by the same path again it stands
  // twice in its parent, and walking each such pair would list its tree twice at every level.
  // So is the one empty directory that every entry naming no cluster stands for: a damaged
  // disk of such entries would otherwise have a walk list an empty directory for each.
  return !entered_.insert(dir).second;
}

bool ImageDos::DriveParameters(char drive, std::vector<uint8_t>& block) {
  const FatLayout& l = volume_->layout();
  // FAT32 has no block of this form; nor has a disk whose fields do not fit its 16 bits.
  if (!paths_.IsDrive(drive) || l.fatBits == 32 || l.firstDataSector > 0xFFFF ||
      l.HighestCluster() > 0xFFFF || l.sectorsPerFat > 0xFFFF) {
    return false;
  }
  block.assign(kDpbBytes, 0);
  block[0] = static_cast<uint8_t>(paths_.letter() - 'A');
  Put16(block, 2, l.bytesPerSector);
  block[4] = static_cast<uint8_t>(l.sectorsPerCluster - 1);
  int shift = 0;
  while ((1u << shift) < l.sectorsPerCluster) ++shift;
  block[5] = static_cast<uint8_t>(shift);
  Put16(block, 6, l.reservedSectors);
  block[8] = static_cast<uint8_t>(std::min<uint32_t>(l.fatCount, 0xFF));
  Put16(block, 9, l.rootEntries);
  Put16(block, 11, l.firstDataSector);
  Put16(block, 13, l.HighestCluster());
  Put16(block, 15, l.sectorsPerFat);
  Put16(block, 17, l.rootFirstSector);
  block[23] = l.media;
  Put16(block, 29, 2);
  Put16(block, 31, 0xFFFF);
  return true;
}

bool ImageDos::ReadSectors(char drive, uint32_t first, uint32_t count, void* buffer) {
  if (!paths_.IsDrive(drive)) return false;
  return sectors_.Read(first, count, buffer, [this](uint64_t from, uint64_t n, void* into) {
    return volume_->ReadSectors(from, n, into);
  });
}

std::unique_ptr<Dos> OpenImageDrive(char letter, std::unique_ptr<File> image) {
  std::unique_ptr<FatVolume> volume = FatVolume::Open(std::move(image));
  if (!volume) return nullptr;
  return std::make_unique<ImageDos>(letter, std::move(volume));
}

std::unique_ptr<Dos> OpenImageDrive(char letter, const std::string& imagePath) {
  return OpenImageDrive(letter, OpenRegularFile(imagePath));
}

}  // namespace vls::platform
