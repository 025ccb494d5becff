#include "platform/image/cd_dos.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <string_view>

#include "platform/alias.h"
#include "platform/cp437.h"
#include "platform/dos_path.h"
#include "platform/fcb_match.h"

namespace vls::platform {
namespace {

constexpr uint64_t kLargestSize = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());

// A file identifier as a CD-ROM driver presents it: the ";" and version go, then a trailing
// "." ("README.TXT;1" and "README.;1" become "README.TXT" and "README").
std::string PresentedIdentifier(IsoRecord& record) {
  std::string id = std::move(record.identifier);
  if (record.flags & kIsoDirectory) return id;
  size_t semicolon = id.find(';');
  if (semicolon != std::string::npos) id.erase(semicolon);
  if (!id.empty() && id.back() == '.') id.pop_back();
  return id;
}

bool IsSelf(const IsoRecord& r) { return r.identifier.size() == 1 && r.identifier[0] == '\0'; }
bool IsParent(const IsoRecord& r) { return r.identifier.size() == 1 && r.identifier[0] == '\1'; }

uint8_t AttributesOf(const IsoRecord& record) {
  uint8_t attr = kAttrReadOnly;
  if (record.flags & kIsoDirectory) attr |= kAttrDirectory;
  if (record.flags & kIsoHidden) attr |= kAttrHidden;
  return attr;
}

// True when the upper-case forms of a directory's identifiers are 8.3 names, no two alike:
// then each is its entry's 8.3 name, as on most discs.
bool AllShortAndUnique(const std::vector<std::string>& upper) {
  if (!std::all_of(upper.begin(), upper.end(),
                   [](const std::string& u) { return IsShortName(u); })) {
    return false;
  }
  // Mastering tools write the records in the order of their identifiers, and names in strict
  // order are unique without a sort.
  if (std::adjacent_find(upper.begin(), upper.end(), std::greater_equal<>()) == upper.end()) {
    return true;
  }
  std::vector<std::string_view> sorted(upper.begin(), upper.end());
  std::sort(sorted.begin(), sorted.end());
  return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

// The 11-character form of an 8.3 name as a name table gives it (upper case, no wildcards),
// as FcbName makes it, without the work of upper-casing it again.
std::string FcbOfShortName(const std::string& name) {
  if (name == "." || name == "..") return FcbName(name);
  std::string fcb(11, ' ');
  size_t dot = name.find('.');
  name.copy(fcb.data(), std::min<size_t>(dot == std::string::npos ? name.size() : dot, 8));
  if (dot != std::string::npos) name.copy(fcb.data() + 8, 3, dot + 1);
  return fcb;
}

// True when the extents share a byte; an empty extent counts as its first byte.
bool Overlap(uint64_t aStart, uint64_t aLength, uint64_t bStart, uint64_t bLength) {
  uint64_t aEnd = aStart + std::max<uint64_t>(aLength, 1);
  uint64_t bEnd = bStart + std::max<uint64_t>(bLength, 1);
  if (aEnd < aStart) aEnd = std::numeric_limits<uint64_t>::max();
  if (bEnd < bStart) bEnd = std::numeric_limits<uint64_t>::max();
  return aStart < bEnd && bStart < aEnd;
}

// A file read through its extents, one after the other; an extent past the end of the image
// reads short, and so does the file there.
class CdFile : public File {
 public:
  CdFile(std::shared_ptr<IsoVolume> volume, std::vector<IsoExtent> extents, uint64_t size)
      : volume_(std::move(volume)),
        extents_(std::move(extents)),
        size_(static_cast<int64_t>(size)) {
    uint64_t at = 0;
    for (const IsoExtent& e : extents_) {
      starts_.push_back(at);
      at += e.length;
    }
  }
  int64_t Size() const override { return size_; }
  int64_t ReadAt(int64_t offset, void* buffer, size_t length) override;

 private:
  std::shared_ptr<IsoVolume> volume_;
  std::vector<IsoExtent> extents_;
  std::vector<uint64_t> starts_;  // offset in the file of each extent's first byte
  int64_t size_;
};

int64_t CdFile::ReadAt(int64_t offset, void* buffer, size_t length) {
  if (offset < 0 || offset >= size_) return 0;
  length = static_cast<size_t>(std::min<uint64_t>(length, static_cast<uint64_t>(size_ - offset)));
  uint8_t* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < length) {
    uint64_t at = static_cast<uint64_t>(offset) + done;
    // The last extent that starts at or before `at`: empty ones in between are passed over.
    auto it = std::upper_bound(starts_.begin(), starts_.end(), at);
    if (it == starts_.begin()) break;
    size_t i = static_cast<size_t>(it - starts_.begin() - 1);
    uint64_t within = at - starts_[i];
    if (within >= extents_[i].length) break;
    size_t n = static_cast<size_t>(std::min<uint64_t>(length - done, extents_[i].length - within));
    int64_t got = volume_->ReadBytes(extents_[i].offset + within, out + done, n);
    if (got < 0) return done > 0 ? static_cast<int64_t>(done) : -1;
    done += static_cast<size_t>(got);
    if (static_cast<size_t>(got) < n) break;
  }
  return static_cast<int64_t>(done);
}

}  // namespace

CdDos::CdDos(char letter, std::unique_ptr<IsoVolume> volume)
    : volume_(std::move(volume)), paths_(static_cast<char>(letter & ~0x20), volume_->root()) {}

std::shared_ptr<CdDos::ReadDirectory> CdDos::Build(const IsoExtent& extent) const {
  auto dir = std::make_shared<ReadDirectory>();
  dir->extent = extent;
  bool root = extent.offset == volume_->root().offset;
  std::vector<IsoRecord> records = volume_->Directory(extent);
  dir->entries.reserve(records.size());
  // "." and ".." come from the records of the directory itself and of its parent, with their
  // recording times; the root shows neither.
  const IsoRecord* self = nullptr;
  const IsoRecord* parent = nullptr;
  for (const IsoRecord& r : records) {
    if (IsSelf(r) && !self) self = &r;
    if (IsParent(r) && !parent) parent = &r;
  }
  if (!root) {
    for (const IsoRecord* r : {self, parent}) {
      if (!r) continue;
      Entry e;
      e.name = r == self ? "." : "..";
      e.fcb = FcbName(e.name);
      e.attr = kAttrReadOnly | kAttrDirectory;
      e.time = r->time;
      e.extent = r->extent;
      dir->entries.push_back(std::move(e));
    }
  }
  size_t firstNamed = dir->entries.size();
  std::vector<std::string> upper;  // each named entry's identifier in upper case
  upper.reserve(records.size());
  bool continues = false;  // the record before was a multi-extent file's, with more to come
  for (IsoRecord& r : records) {
    if (IsSelf(r) || IsParent(r)) {
      continues = false;
      continue;
    }
    std::string id = PresentedIdentifier(r);
    // The extents of a multi-extent file are one entry, with the date and flags of its first.
    if (continues && dir->entries.size() > firstNamed && dir->entries.back().identifier == id &&
        !(r.flags & kIsoDirectory)) {
      Entry& file = dir->entries.back();
      if (file.moreCount == 0) file.moreFirst = static_cast<uint32_t>(dir->moreExtents.size());
      dir->moreExtents.push_back(r.extent);
      ++file.moreCount;
      file.size = std::min(file.size + r.extent.length, kLargestSize);
      file.interleaved = file.interleaved || r.interleaved;
      continues = (r.flags & kIsoMultiExtent) != 0;
      continue;
    }
    continues = (r.flags & kIsoMultiExtent) != 0 && !(r.flags & kIsoDirectory);
    if (r.flags & kIsoAssociated) {
      continues = false;
      continue;
    }
    Entry e;
    e.attr = AttributesOf(r);
    e.time = r.time;
    e.size = (r.flags & kIsoDirectory) ? 0 : r.extent.length;
    e.interleaved = r.interleaved;
    e.extent = r.extent;
    // The records of an interleaved directory lie in units with gaps between them; read as
    // one run they would be other data, so the directory is empty.
    if ((r.flags & kIsoDirectory) && r.interleaved) e.extent.length = 0;
    upper.push_back(UpperDosName(id));
    e.identifier = std::move(id);
    dir->entries.push_back(std::move(e));
  }
  // The 8.3 names by the rules of host names, aliases given in the order the records stand.
  if (AllShortAndUnique(upper)) {
    for (size_t i = 0; i < upper.size(); ++i) {
      Entry& e = dir->entries[firstNamed + i];
      e.name = std::move(upper[i]);
      e.fcb = FcbOfShortName(e.name);
    }
    return dir;
  }
  std::vector<std::string> utf8;
  utf8.reserve(upper.size());
  for (size_t i = firstNamed; i < dir->entries.size(); ++i) {
    utf8.push_back(Cp437ToUtf8(dir->entries[i].identifier));
  }
  std::vector<std::string> names = AssignShortNames(utf8);
  for (size_t i = 0; i < names.size(); ++i) {
    Entry& e = dir->entries[firstNamed + i];
    e.name = std::move(names[i]);
    e.fcb = FcbOfShortName(e.name);
    // An identifier that is its 8.3 name needs no second look.
    if (upper[i] != e.name) e.upperIdentifier = std::move(upper[i]);
  }
  return dir;
}

std::shared_ptr<const CdDos::ReadDirectory> CdDos::Read(const IsoExtent& extent) {
  std::shared_ptr<const ReadDirectory> dir = recent_.Find([&](const ReadDirectory& kept) {
    return kept.extent.offset == extent.offset && kept.extent.length == extent.length;
  });
  if (dir != nullptr) return dir;
  dir = Build(extent);
  recent_.Keep(dir);
  return dir;
}

namespace {

// Below this many entries a directory is searched entry by entry, without an index.
constexpr size_t kIndexedEntries = 64;

}  // namespace

const CdDos::Entry* CdDos::LookupName(const ReadDirectory& dir, const std::string& name) {
  if (dir.entries.size() < kIndexedEntries) {
    for (const Entry& e : dir.entries) {
      if (e.name == name) return &e;
    }
    return nullptr;
  }
  if (!dir.indexed) {
    dir.indexed = true;
    for (size_t i = 0; i < dir.entries.size(); ++i) {
      const Entry& e = dir.entries[i];
      dir.byName.emplace(e.name, i);
      if (!e.upperIdentifier.empty()) dir.byIdentifier.emplace(e.upperIdentifier, i);
    }
  }
  auto it = dir.byName.find(name);
  return it == dir.byName.end() ? nullptr : &dir.entries[it->second];
}

const CdDos::Entry* CdDos::Lookup(const ReadDirectory& dir, const std::string& name) {
  if (const Entry* e = LookupName(dir, name)) return e;
  if (dir.entries.size() < kIndexedEntries) {
    for (const Entry& e : dir.entries) {
      if (e.upperIdentifier == name && !name.empty()) return &e;
    }
    return nullptr;
  }
  auto it = dir.byIdentifier.find(name);
  return it == dir.byIdentifier.end() ? nullptr : &dir.entries[it->second];
}

bool CdDos::Subdirectory(const IsoExtent& extent, const std::string& part, std::string& name,
                         IsoExtent& child) {
  std::shared_ptr<const ReadDirectory> dir = Read(extent);
  const Entry* e = Lookup(*dir, part);
  if (!e || !(e->attr & kAttrDirectory)) return false;
  name = e->name;
  child = e->extent;
  return true;
}

bool CdDos::Resolve(const std::vector<std::string>& parts, Located& out) {
  return paths_.Resolve(parts, out, std::bind_front(&CdDos::Subdirectory, this));
}

bool CdDos::LookupPath(const std::string& path, std::shared_ptr<const ReadDirectory>& dir,
                       const Entry*& entry) {
  Located located;
  std::string last;
  if (!paths_.LocateEntry(path, located, last, std::bind_front(&CdDos::Subdirectory, this))) {
    return false;
  }
  dir = Read(located.dirs.back());
  entry = Lookup(*dir, last);
  return entry != nullptr;
}

bool CdDos::CurrentDirectory(char drive, std::string& out) {
  return paths_.CurrentDirectory(drive, out);
}

bool CdDos::ChangeDirectory(const std::string& path) {
  return paths_.ChangeDirectory(path, std::bind_front(&CdDos::Subdirectory, this));
}

std::string CdDos::FullPath(const std::string& path) {
  return paths_.FullPath(path, std::bind_front(&CdDos::Subdirectory, this));
}

std::string CdDos::LabelName() const {
  std::string label = volume_->volumeIdentifier().substr(0, 11);
  label.erase(label.find_last_not_of(' ') + 1);
  if (label.size() > 8) label.insert(8, ".");
  return label;
}

class CdDos::Search : public FindSource {
 public:
  Search(std::shared_ptr<const ReadDirectory> dir, std::string pattern, uint8_t mask,
         bool directoriesOnly, bool longNames, std::string label)
      : dir_(std::move(dir)),
        pattern_(std::move(pattern)),
        mask_(mask),
        directoriesOnly_(directoriesOnly),
        longNames_(longNames),
        label_(std::move(label)) {}

  int Next(FindRecord& out) override {
    // The label comes first when the mask asks for it, and alone for the label bit alone.
    if (!labelPassed_) {
      labelPassed_ = true;
      if (!label_.empty() && FcbMatches(pattern_, FcbName(label_))) {
        place_ = kLabelPlace;
        Label(out);
        return kErrNone;
      }
    }
    if (mask_ == kAttrVolume) return kErrNoMoreFiles;
    while (next_ < dir_->entries.size()) {
      const Entry& e = dir_->entries[next_++];
      if (directoriesOnly_ && !(e.attr & kAttrDirectory)) continue;
      if (!FcbMatches(pattern_, e.fcb) || !MaskAllows(e.attr, mask_)) continue;
      place_ = static_cast<uint32_t>(next_ - 1);
      Record(e, out);
      return kErrNone;
    }
    return kErrNoMoreFiles;
  }

  uint32_t Place() const override { return place_; }

  bool Again(uint32_t place, FindRecord& out) const override {
    if (place == kLabelPlace) {
      if (label_.empty()) return false;
      Label(out);
      return true;
    }
    if (place >= dir_->entries.size()) return false;
    Record(dir_->entries[place], out);
    return true;
  }

 private:
  static constexpr uint32_t kLabelPlace = UINT32_MAX;

  void Label(FindRecord& out) const {
    out = FindRecord();
    out.attr = kAttrVolume;
    out.name = label_;
  }

  void Record(const Entry& e, FindRecord& out) const {
    out.name = e.name;
    out.attr = e.attr;
    out.time = e.time;
    out.size = static_cast<int64_t>(e.size);
    out.longName = longNames_ ? Cp437ToUtf8(e.identifier) : std::string();
  }

  std::shared_ptr<const ReadDirectory> dir_;
  std::string pattern_;
  uint8_t mask_;
  bool directoriesOnly_;
  bool longNames_;
  std::string label_;
  bool labelPassed_ = false;
  uint32_t place_ = 0;
  size_t next_ = 0;
};

int CdDos::FindFirst(const std::string& pattern, uint8_t mask, FindState& state, FindRecord& out) {
  return Find(pattern, mask, state, out, false);
}

int CdDos::FindSubdirectories(const std::string& pattern, uint8_t mask, FindState& state,
                              FindRecord& out) {
  return Find(pattern, mask, state, out, true);
}

int CdDos::Find(const std::string& pattern, uint8_t mask, FindState& state, FindRecord& out,
                bool directoriesOnly) {
  state = FindState();
  Located dir;
  std::string last;
  int error = paths_.LocatePattern(pattern, dir, last, std::bind_front(&CdDos::Subdirectory, this));
  if (error != kErrNone) return error;
  bool root = dir.dirs.size() == 1;
  std::string label = (mask & kAttrVolume) && root ? LabelName() : std::string();
  auto search = std::make_shared<Search>(Read(dir.dirs.back()), FcbPattern(last), mask,
                                         directoriesOnly, keepLongNames_, std::move(label));
  state.source = search;
  return search->Next(out) == kErrNone ? kErrNone : kErrFileNotFound;
}

bool CdDos::FreeSpace(char drive, DiskSpace& out) {
  if (!paths_.IsDrive(drive)) return false;
  out.freeBytes = 0;
  out.totalBytes = volume_->volumeBytes();
  out.clusterSize = volume_->blockSize();
  return true;
}

bool CdDos::VolumeSerial(char /*drive*/, uint32_t& /*serial*/) { return false; }

std::unique_ptr<File> CdDos::Open(const std::string& path) {
  std::shared_ptr<const ReadDirectory> dir;
  const Entry* e = nullptr;
  // The data of an interleaved file lie in units with gaps between them, which no CD-ROM
  // driver of DOS read back: such a file is listed and cannot be opened.
  if (!LookupPath(path, dir, e) || (e->attr & kAttrDirectory) || e->interleaved) return nullptr;
  std::vector<IsoExtent> extents = {e->extent};
  extents.insert(extents.end(), dir->moreExtents.begin() + e->moreFirst,
                 dir->moreExtents.begin() + e->moreFirst + e->moreCount);
  return std::make_unique<CdFile>(volume_, std::move(extents), e->size);
}

bool CdDos::FileExists(const std::string& path) {
  std::shared_ptr<const ReadDirectory> dir;
  const Entry* e = nullptr;
  return LookupPath(path, dir, e) && !(e->attr & kAttrDirectory);
}

bool CdDos::IsLinkedDirectory(const std::string& path) {
  std::vector<std::string> parts;
  Located located;
  if (!Components(path, parts) || !Resolve(parts, located) || located.dirs.size() < 2) {
    return false;
  }
  const IsoExtent& dir = located.dirs.back();
  for (size_t i = 0; i + 1 < located.dirs.size(); ++i) {
    if (Overlap(dir.offset, dir.length, located.dirs[i].offset, located.dirs[i].length)) {
      return true;
    }
  }
  // The entered extent that starts last at or before this one, and the one after it, are the
  // only ones it can overlap without overlapping another in between.
  auto after = entered_.upper_bound(dir.offset);
  if (after != entered_.end() && Overlap(dir.offset, dir.length, after->first, after->second)) {
    return true;
  }
  if (after != entered_.begin()) {
    auto before = std::prev(after);
    if (Overlap(dir.offset, dir.length, before->first, before->second)) return true;
  }
  entered_[dir.offset] = dir.length;
  return false;
}

std::string CdDos::ShortNameOf(const std::string& dir, const std::string& typed) {
  std::vector<std::string> parts;
  Located located;
  if (typed.empty() || !Components(dir, parts) || !Resolve(parts, located)) return {};
  std::shared_ptr<const ReadDirectory> read = Read(located.dirs.back());
  std::string dosForm = UpperDosName(Utf8ToCp437(typed));
  // The 8.3 name first, then the identifier exactly as typed, then in any case.
  if (const Entry* e = LookupName(*read, dosForm)) return e->name;
  for (const Entry& e : read->entries) {
    if (!e.identifier.empty() && Cp437ToUtf8(e.identifier) == typed) return e.name;
  }
  const Entry* e = Lookup(*read, dosForm);
  return e ? e->name : std::string();
}

bool IsCdImage(File& image) { return IsoVolume::Recognise(image); }

std::unique_ptr<Dos> OpenCdDrive(char letter, std::unique_ptr<File> image) {
  std::unique_ptr<IsoVolume> volume = IsoVolume::Open(std::move(image));
  if (!volume) return nullptr;
  return std::make_unique<CdDos>(letter, std::move(volume));
}

}  // namespace vls::platform
