#include "platform/host/dir_table.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>

#include "platform/cp437.h"
#include "platform/host/read_pool.h"
#include "util/words.h"

namespace vls::platform {
namespace {

// Upper case on the ASCII letters only, for text whose other bytes are still UTF-8.
std::string UpperAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

char UpperAsciiChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Eight bytes of a name from `from` as one number that orders as the bytes do (a shorter
// name is padded with 0 bytes, which no name holds).
uint64_t OrderPrefix(std::string_view name, size_t from) {
  unsigned char bytes[8] = {};
  if (from < name.size()) {
    CopyShort(bytes, name.data() + from, std::min<size_t>(name.size() - from, 8));
  }
  uint64_t key;
  std::memcpy(&key, bytes, sizeof key);
  // The first byte weighs most.
  if constexpr (std::endian::native == std::endian::little) key = __builtin_bswap64(key);
  return key;
}

// One name as the directory gave it, in the block of bytes it was read into (which holds its
// length and type just before it), with its first twelve bytes as two numbers, so that most
// comparisons look at nothing else. Sixteen bytes, since a large directory has millions.
struct ReadName {
  uint64_t first;
  uint32_t second;
  uint32_t at;
};

// getdents64 rather than readdir: a directory stream over a descriptor would ask for the
// directory's metadata once more for nothing.
struct Batch {
  alignas(8) char bytes[32768];
};

// Hands the names of the `n` bytes of entries in `batch` ("." and ".." left out) to
// `take(name, type)`, and keeps `next` as the place of the entry after the last one handed on
// (getdents64 gives each entry the place of the one after it). With `end` other than 0, stops
// before the first entry whose place is known to be `end` or beyond, and returns false.
template <typename Take>
bool TakeBatch(const Batch& batch, ssize_t n, uint64_t end, bool& known, uint64_t& next,
               Take&& take) {
  for (ssize_t at = 0; at < n;) {
    const auto* entry = reinterpret_cast<const dirent64*>(batch.bytes + at);
    if (end != 0 && known && next >= end) return false;
    at += entry->d_reclen;
    next = static_cast<uint64_t>(entry->d_off);
    known = true;
    std::string_view name = entry->d_name;
    if (name == "." || name == ".." || name.size() > 255) continue;
    take(name, entry->d_type);
  }
  return true;
}

// Reads on from where the directory open as `fd` stands, into `batch`, as TakeBatch does, to
// the end or to the place `end`; false when the directory cannot be read.
template <typename Take>
bool ReadOn(int fd, Batch& batch, uint64_t end, bool known, uint64_t next, Take&& take) {
  for (;;) {
    ssize_t n = getdents64(fd, batch.bytes, sizeof batch.bytes);
    if (n < 0) return false;
    if (n == 0 || !TakeBatch(batch, n, end, known, next, take)) return true;
  }
}

// Hands each name of the directory open as `dirFd` ("." and ".." left out), from its start,
// to `take(name, type)`; false when the directory cannot be read.
template <typename Take>
bool ForEachName(int dirFd, Take&& take) {
  if (lseek(dirFd, 0, SEEK_SET) < 0) return false;
  Batch batch;
  return ReadOn(dirFd, batch, 0, false, 0, take);
}

// The names of a directory as they are read, before they are sorted: in blocks of a fixed
// size, each name as its length, its type and its bytes, a block ending with a length of 0
// where the next name did not fit. A large directory is thus never held twice while a vector
// grows, and its index is made at its final size. The first block is smaller, which is all
// that most directories need: a large block taken and given back for each of them has the
// allocator hand the memory back to the system and fault it in anew.
class NameBlocks {
 public:
  static constexpr size_t kBlock = size_t{1} << 18;

  void Add(std::string_view name, unsigned char type) {
    if (blocks_.empty() || used_ + 2 + name.size() > rooms_.back()) {
      Close();
      size_t room = blocks_.empty() ? kFirstBlock : kBlock;
      // Left as it comes: only the bytes written are read, up to the 0 that ends them.
      blocks_.push_back(std::unique_ptr<char[]>(new char[room]));
      rooms_.push_back(static_cast<uint32_t>(room));
      used_ = 0;
    }
    char* record = blocks_.back().get() + used_;
    record[0] = static_cast<char>(name.size());
    record[1] = static_cast<char>(type);
    std::memcpy(record + 2, name.data(), name.size());
    used_ += 2 + name.size();
    ++count_;
  }
  // Takes over the blocks of `other` after its own.
  void Append(NameBlocks&& other) {
    if (other.blocks_.empty()) return;
    Close();
    other.Close();
    for (auto& block : other.blocks_) blocks_.push_back(std::move(block));
    rooms_.insert(rooms_.end(), other.rooms_.begin(), other.rooms_.end());
    used_ = other.used_;
    count_ += other.count_;
    other = {};
  }
  size_t count() const { return count_; }
  size_t blocks() const { return blocks_.size(); }
  // Calls `each(at)` with the place of each name: `at` % kBlock in block `at` / kBlock.
  template <typename Each>
  void ForEach(Each&& each) {
    Close();
    for (size_t b = 0; b < blocks_.size(); ++b) {
      const char* block = blocks_[b].get();
      for (size_t at = 0; at + 2 <= rooms_[b] && block[at] != 0;) {
        each(static_cast<uint32_t>(b * kBlock + at + 2));
        at += 2 + static_cast<uint8_t>(block[at]);
      }
    }
  }
  const char* Record(uint32_t at) const { return blocks_[at / kBlock].get() + at % kBlock - 2; }
  std::string_view Name(uint32_t at) const {
    const char* record = Record(at);
    return std::string_view(record + 2, static_cast<uint8_t>(record[0]));
  }
  uint8_t Type(uint32_t at) const { return static_cast<uint8_t>(Record(at)[1]); }

 private:
  static constexpr size_t kFirstBlock = size_t{1} << 14;

  // Ends the last block where its names end.
  void Close() {
    if (!blocks_.empty() && used_ < rooms_.back()) blocks_.back()[used_] = 0;
  }

  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<uint32_t> rooms_;
  size_t used_ = 0;  // in the last block
  size_t count_ = 0;
};

// A large directory on ext4 is indexed by a hash of its names, and getdents64 gives its
// entries in the order of that hash, each with its hash as its place: "." at 0, ".." at
// 1 << 32, the names after them up to kHashEnd. A descriptor moved to any place reads on from
// the first entry at or after it. Reading a directory takes the host about half a microsecond
// an entry, so a large one is read in parts, each from a place of its own on a descriptor of
// its own, side by side on the pool: every entry is read once, as by one reading from the
// start, and the names are sorted afterwards in any case.
constexpr uint64_t kDotDotPlace = uint64_t{1} << 32;
constexpr uint64_t kHashEnd = uint64_t{1} << 63;
constexpr unsigned long kExt4Magic = 0xEF53;
// A part is worth its descriptor, its system calls and its hand-offs from this many entries.
constexpr size_t kNamesPerPart = 2048;
constexpr size_t kMostParts = 16;

// How many parts the directory open as `dirFd` is worth reading in, judged by the first batch
// of its entries read from its start (`n` bytes in `batch`, ending at the place `next`): 1
// unless the directory is such a one, and large.
size_t PartsWorthReading(int dirFd, const Batch& batch, ssize_t n, uint64_t next) {
  if (PoolThreads() == 0 || n < static_cast<ssize_t>(sizeof(dirent64))) return 1;
  const auto* first = reinterpret_cast<const dirent64*>(batch.bytes);
  if (std::string_view(first->d_name) != "." ||
      static_cast<uint64_t>(first->d_off) != kDotDotPlace || next <= kDotDotPlace ||
      next >= kHashEnd) {
    return 1;
  }
  size_t entries = 0;
  for (ssize_t at = 0; at < n; at += reinterpret_cast<const dirent64*>(batch.bytes + at)->d_reclen) {
    ++entries;
  }
  // The names' hashes spread evenly, so the first batch tells about how many there are.
  double expected = static_cast<double>(entries) * static_cast<double>(kHashEnd - kDotDotPlace) /
                    static_cast<double>(next - kDotDotPlace);
  size_t parts = std::min({PoolThreads() + 1, kMostParts,
                           static_cast<size_t>(expected / static_cast<double>(kNamesPerPart))});
  if (parts < 2) return 1;
  struct statfs fs;
  if (fstatfs(dirFd, &fs) != 0 || static_cast<unsigned long>(fs.f_type) != kExt4Magic) return 1;
  return parts;
}

// The parts of a directory after the first, read by whichever threads come to them: part `k`
// from the place bounds[k] up to bounds[k + 1] (the last to the end), each on a descriptor it
// opens itself. A part that could not be read (no descriptor to spare) is left to the owner.
class PartReads : public PooledJob {
 public:
  // `dirFd` must stay open until Finish or Cancel has returned.
  PartReads(int dirFd, std::vector<uint64_t> bounds)
      : PooledJob(bounds.size() - 2), dirFd_(dirFd), bounds_(std::move(bounds)),
        parts_(bounds_.size() - 1), read_(bounds_.size() - 1, false) {}

  size_t parts() const { return parts_.size(); }
  uint64_t from(size_t k) const { return bounds_[k]; }
  uint64_t end(size_t k) const { return bounds_[k + 1]; }
  // After Finish: whether part `k` (from 1) was read, and its names.
  bool read(size_t k) const { return read_[k]; }
  NameBlocks& names(size_t k) { return parts_[k]; }

 protected:
  void DoPiece(size_t piece) override {
    size_t k = piece + 1;
    int fd = openat(dirFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    try {
      Batch batch;
      read_[k] = lseek(fd, static_cast<off_t>(from(k)), SEEK_SET) >= 0 &&
                 ReadOn(fd, batch, end(k), false, 0,
                        [this, k](std::string_view name, unsigned char type) {
                          parts_[k].Add(name, type);
                        });
    } catch (const std::bad_alloc&) {
      read_[k] = false;
    }
    if (!read_[k]) parts_[k] = {};
    close(fd);
  }

 private:
  int dirFd_;
  std::vector<uint64_t> bounds_;
  std::vector<NameBlocks> parts_;
  std::vector<char> read_;
};

// Reads the rest of the directory open as `dirFd`, which stands at the place `next`, in
// `parts` parts, into `names`, with `batch` to read into; false when it cannot be read.
bool ReadInParts(int dirFd, Batch& batch, uint64_t next, size_t parts, NameBlocks& names) {
  std::vector<uint64_t> bounds;
  uint64_t span = (kHashEnd - next) / parts;
  for (size_t k = 0; k < parts; ++k) bounds.push_back(next + k * span);
  bounds.push_back(0);
  auto job = std::make_shared<PartReads>(dirFd, std::move(bounds));
  // However this ends, no other thread may go on with the descriptor.
  struct Stop {
    PartReads& job;
    ~Stop() { job.Cancel(); }
  } stop{*job};
  PostToPool(job, true);
  auto add = [&names](std::string_view name, unsigned char type) { names.Add(name, type); };
  if (!ReadOn(dirFd, batch, job->end(0), true, next, add)) return false;
  job->Finish();
  for (size_t k = 1; k < job->parts(); ++k) {
    if (job->read(k)) {
      names.Append(std::move(job->names(k)));
    } else if (lseek(dirFd, static_cast<off_t>(job->from(k)), SEEK_SET) < 0 ||
               !ReadOn(dirFd, batch, job->end(k), false, 0, add)) {
      return false;
    }
  }
  return true;
}

size_t HashDosName(std::string_view name) { return std::hash<std::string_view>()(name); }

// Lookups a table answers by looking through its names before it is worth indexing them, and
// the size below which looking through them is as quick as an index.
constexpr uint32_t kLookupsBeforeIndex = 2;
constexpr size_t kLookThroughSize = 64;

}  // namespace

HostCName::HostCName(std::string_view name) {
  if (name.size() < sizeof short_) {
    std::memcpy(short_, name.data(), name.size());
    short_[name.size()] = '\0';
  } else {
    long_ = std::string(name);
  }
}

bool ShortNameIn(int dirFd, std::string_view host, std::string& dos) {
  std::vector<char> bytes;
  std::vector<std::pair<uint32_t, uint8_t>> places;
  bool read = ForEachName(dirFd, [&](std::string_view name, unsigned char) {
    places.emplace_back(static_cast<uint32_t>(bytes.size()), static_cast<uint8_t>(name.size()));
    bytes.insert(bytes.end(), name.begin(), name.end());
  });
  if (!read) return false;
  std::vector<std::string_view> names;
  names.reserve(places.size());
  for (const auto& [at, length] : places) names.emplace_back(bytes.data() + at, length);
  dos = ShortNameAmong(host, names);
  return !dos.empty();
}

bool DirTable::LoadAt(int dirFd, Beside* beside, unsigned ways) {
  NameBlocks read;
  auto add = [&read](std::string_view name, unsigned char type) { read.Add(name, type); };
  {
    if (!(ways & kJustOpened) && lseek(dirFd, 0, SEEK_SET) < 0) return false;
    Batch first;
    ssize_t n = getdents64(dirFd, first.bytes, sizeof first.bytes);
    if (n < 0) return false;
    bool known = false;
    uint64_t next = 0;
    TakeBatch(first, n, 0, known, next, add);
    if (n > 0) {
      size_t parts = (ways & kInParts) ? PartsWorthReading(dirFd, first, n, next) : 1;
      if (parts > 1 ? !ReadInParts(dirFd, first, next, parts, read)
                    : !ReadOn(dirFd, first, 0, known, next, add)) {
        return false;
      }
    }
  }
  std::vector<ReadName> found;
  found.reserve(read.count());
  size_t total = 0;
  read.ForEach([&](uint32_t at) {
    std::string_view name = read.Name(at);
    found.push_back({OrderPrefix(name, 0), static_cast<uint32_t>(OrderPrefix(name, 8) >> 32), at});
    total += name.size();
  });
  auto view = [&read](const ReadName& r) { return read.Name(r.at); };
  auto same = [&view](const ReadName& a, const ReadName& b) {
    return a.first == b.first && a.second == b.second && view(a) == view(b);
  };
  std::sort(found.begin(), found.end(), [&view](const ReadName& a, const ReadName& b) {
    if (a.first != b.first) return a.first < b.first;
    if (a.second != b.second) return a.second < b.second;
    return view(a) < view(b);
  });
  // A directory holds no name twice, but one that changes while it is read may show a name
  // in two places, and the parts of one read in parts may meet at one entry.
  if (auto end = std::unique(found.begin(), found.end(), same); end != found.end()) {
    found.erase(end, found.end());
    total = 0;
    for (const ReadName& r : found) total += view(r).size();
  }
  names_.resize(total);
  hostAt_.resize(found.size() + 1);
  info_.resize(found.size());
  uint32_t at = 0;
  // The names are copied in their order, which jumps about the blocks: each one is asked for
  // a little before it is copied, so that the processor does not stall on every one.
  constexpr size_t kFetchAhead = 16;
  for (size_t i = 0; i < found.size(); ++i) {
    if (i + kFetchAhead < found.size()) __builtin_prefetch(read.Record(found[i + kFetchAhead].at));
    std::string_view name = view(found[i]);
    hostAt_[i] = at;
    std::memcpy(names_.data() + at, name.data(), name.size());
    at += static_cast<uint32_t>(name.size());
    info_[i] = read.Type(found[i].at) & kTypeMask;
  }
  hostAt_[found.size()] = at;
  // Both let go of here, before the short names are made, which need room of their own.
  read = {};
  std::vector<ReadName>().swap(found);
  Finish(beside);
  return true;
}

void DirTable::Assign(std::vector<std::string> hostNames) {
  if (!std::is_sorted(hostNames.begin(), hostNames.end())) {
    std::sort(hostNames.begin(), hostNames.end());
  }
  hostNames.erase(std::unique(hostNames.begin(), hostNames.end()), hostNames.end());
  size_t total = 0;
  for (const std::string& name : hostNames) total += name.size();
  names_.clear();
  names_.reserve(total);
  hostAt_.clear();
  hostAt_.reserve(hostNames.size() + 1);
  for (const std::string& name : hostNames) {
    hostAt_.push_back(static_cast<uint32_t>(names_.size()));
    names_.insert(names_.end(), name.begin(), name.end());
  }
  hostAt_.push_back(static_cast<uint32_t>(names_.size()));
  info_.assign(hostNames.size(), 0);
  Finish();
}

void DirTable::Finish(Beside* beside) {
  size_t count = size();
  asciiLengths_ = 0;
  anyNotAscii_ = false;
  for (size_t i = 0; i < count; ++i) {
    std::string_view name = host(i);
    if (!IsPrintableAscii(name)) {
      info_[i] |= kNotAscii;
      anyNotAscii_ = true;
    } else {
      asciiLengths_ |= uint64_t{1} << std::min<size_t>(name.size(), 63);
    }
  }
  std::vector<uint8_t> own;
  {
    if (beside) beside->Begin(*this);
    // Ended however the naming ends, since what began may still be reading the names.
    struct Ending {
      Beside* beside;
      ~Ending() {
        if (beside) beside->End();
      }
    } ending{beside};
    AssignShortNames(PackedNames{names_.data(), hostAt_.data(), count}, dos_, &own);
  }
  // A name of printable ASCII that keeps its own name has it upper-cased. An alias is rarely
  // the host name upper-cased too, but may be ("ABCDEF~1" given to one of "abcdef~1" and
  // "ABCDEF~1").
  for (size_t i = 0; i < count; ++i) {
    if (!(info_[i] & kNotAscii) && (own[i] || LongNameIs(i, dos(i)))) info_[i] |= kKept;
  }
  byDosName_.clear();
  lookups_ = 0;
}

void DirTable::IndexShortNames() const {
  // At least a fifth of the slots stay free, so that a search for a name that is not there
  // soon meets one.
  size_t slots = 16;
  while (slots < size() + size() / 4) slots *= 2;
  byDosName_.assign(slots, 0);
  for (size_t i = 0; i < size(); ++i) {
    size_t slot = HashDosName(dos(i)) & (slots - 1);
    while (byDosName_[slot] != 0) slot = (slot + 1) & (slots - 1);
    byDosName_[slot] = static_cast<uint32_t>(i + 1);
  }
}

bool DirTable::LongNameIs(size_t i, std::string_view key) const {
  std::string_view name = host(i);
  // No form of a host name is longer than the name itself, and the form of a name of
  // printable ASCII is as long as the name.
  if (name.size() < key.size()) return false;
  if (!(info_[i] & kNotAscii)) {
    if (name.size() != key.size()) return false;
    for (size_t k = 0; k < name.size(); ++k) {
      if (UpperAsciiChar(name[k]) != key[k]) return false;
    }
    return true;
  }
  return UpperDosName(Utf8ToCp437(name)) == key || UpperAscii(std::string(name)) == key;
}

size_t DirTable::Find(std::string_view name) const {
  std::string key = UpperDosName(std::string(name));
  // A short name is either a host name kept as it is, which is as long as the host name when
  // that is of printable ASCII, or an alias, which holds a "~". A name without one, of a
  // length that no host name has, is not there (a description file's name in a folder of
  // longer names), and is no reason to index the table.
  auto lengthSeen = [this](size_t length) {
    return length >= 63 || ((asciiLengths_ >> length) & 1) != 0;
  };
  if (!anyNotAscii_ && key.find('~') == std::string::npos && !lengthSeen(key.size())) {
    return npos;
  }
  if (byDosName_.empty() && size() > kLookThroughSize && ++lookups_ > kLookupsBeforeIndex) {
    IndexShortNames();
  }
  if (!byDosName_.empty()) {
    size_t mask = byDosName_.size() - 1;
    for (size_t slot = HashDosName(key) & mask; byDosName_[slot] != 0; slot = (slot + 1) & mask) {
      size_t i = byDosName_[slot] - 1;
      if (dos(i) == key) return i;
    }
  } else if (key.size() <= 12 && !key.empty()) {
    // Most names differ from the key in their first byte, which is looked at before the rest.
    for (size_t i = 0; i < size(); ++i) {
      const ShortName& shortName = dos_[i];
      if (shortName.size == key.size() && shortName.text[0] == key[0] &&
          std::memcmp(shortName.text, key.data(), key.size()) == 0) {
        return i;
      }
    }
  }
  // Long names are looked up rarely (a path typed with the names a Linux user sees, or a
  // name that is not there at all), so they are searched in place rather than indexed. The
  // first host name in byte order wins when several differ only in case. A name of
  // printable ASCII keeps its length in every form: when no such name has the length of the
  // one asked for, and no other name is there, nothing can match.
  if (!anyNotAscii_ && !lengthSeen(name.size())) return npos;
  std::string asciiKey = UpperAscii(std::string(name));
  // An entry whose short name is its host name upper-cased would have been found by it.
  for (size_t i = 0; i < size(); ++i) {
    if (!(info_[i] & kKept) && LongNameIs(i, key)) return i;
  }
  if (asciiKey != key) {
    for (size_t i = 0; i < size(); ++i) {
      if (!(info_[i] & kKept) && LongNameIs(i, asciiKey)) return i;
    }
  }
  return npos;
}

size_t DirTable::FindHost(std::string_view hostName) const {
  size_t lo = 0, hi = size();
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (host(mid) < hostName) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo < size() && host(lo) == hostName ? lo : npos;
}

}  // namespace vls::platform
