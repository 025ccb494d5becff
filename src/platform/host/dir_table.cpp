#include "platform/host/dir_table.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>

#include "platform/cp437.h"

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
  uint64_t key = 0;
  if (from < name.size()) std::memcpy(&key, name.data() + from, std::min<size_t>(name.size() - from, 8));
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

// Hands each name of the directory open as `dirFd` ("." and ".." left out), from its start,
// to `take(name, type)`; false when the directory cannot be read. getdents64 rather than
// readdir: a directory stream over a descriptor would ask for the directory's metadata once
// more for nothing.
template <typename Take>
bool ForEachName(int dirFd, Take&& take) {
  if (lseek(dirFd, 0, SEEK_SET) < 0) return false;
  alignas(8) char buffer[32768];
  for (;;) {
    ssize_t n = getdents64(dirFd, buffer, sizeof buffer);
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      std::string_view name = entry->d_name;
      if (name == "." || name == ".." || name.size() > 255) continue;
      take(name, entry->d_type);
    }
  }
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

bool DirTable::LoadAt(int dirFd, Beside* beside) {
  // The names are read into blocks of a fixed size, each name as its length, its type and its
  // bytes, and only then indexed and sorted: a large directory is never held twice while a
  // vector grows, and the index is made at its final size. The first block is smaller, which
  // is all that most directories need: a large block taken and given back for each of them
  // has the allocator hand the memory back to the system and fault it in anew.
  constexpr size_t kBlock = size_t{1} << 18;
  constexpr size_t kFirstBlock = size_t{1} << 14;
  std::vector<std::unique_ptr<char[]>> blocks;
  auto room = [](size_t b) { return b == 0 ? kFirstBlock : kBlock; };
  size_t used = 0;  // in the last block
  size_t count = 0;
  bool read = ForEachName(dirFd, [&](std::string_view name, unsigned char type) {
    if (blocks.empty() || used + 2 + name.size() > room(blocks.size() - 1)) {
      // A block ends with a length of 0 where the next name did not fit.
      if (!blocks.empty() && used < room(blocks.size() - 1)) blocks.back()[used] = 0;
      // Left as it comes: only the bytes written are read, up to the 0 that ends them.
      blocks.push_back(std::unique_ptr<char[]>(new char[room(blocks.size())]));
      used = 0;
    }
    char* record = blocks.back().get() + used;
    record[0] = static_cast<char>(name.size());
    record[1] = static_cast<char>(type);
    std::memcpy(record + 2, name.data(), name.size());
    used += 2 + name.size();
    ++count;
  });
  if (!read) return false;
  if (!blocks.empty() && used < room(blocks.size() - 1)) blocks.back()[used] = 0;
  std::vector<ReadName> found;
  found.reserve(count);
  size_t total = 0;
  for (size_t b = 0; b < blocks.size(); ++b) {
    const char* block = blocks[b].get();
    for (size_t at = 0; at + 2 <= room(b) && block[at] != 0;) {
      auto length = static_cast<uint8_t>(block[at]);
      std::string_view name(block + at + 2, length);
      found.push_back({OrderPrefix(name, 0), static_cast<uint32_t>(OrderPrefix(name, 8) >> 32),
                       static_cast<uint32_t>(b * kBlock + at + 2)});
      total += length;
      at += 2 + length;
    }
  }
  auto view = [&blocks](const ReadName& r) {
    const char* name = blocks[r.at / kBlock].get() + r.at % kBlock;
    return std::string_view(name, static_cast<uint8_t>(name[-2]));
  };
  auto type = [&blocks](const ReadName& r) {
    return static_cast<uint8_t>(blocks[r.at / kBlock][r.at % kBlock - 1]);
  };
  std::sort(found.begin(), found.end(), [&view](const ReadName& a, const ReadName& b) {
    if (a.first != b.first) return a.first < b.first;
    if (a.second != b.second) return a.second < b.second;
    return view(a) < view(b);
  });
  names_.resize(total);
  hostAt_.resize(found.size() + 1);
  info_.resize(found.size());
  uint32_t at = 0;
  // The names are copied in their order, which jumps about the blocks: each one is asked for
  // a little before it is copied, so that the processor does not stall on every one.
  constexpr size_t kFetchAhead = 16;
  for (size_t i = 0; i < found.size(); ++i) {
    if (i + kFetchAhead < found.size()) {
      const ReadName& ahead = found[i + kFetchAhead];
      __builtin_prefetch(blocks[ahead.at / kBlock].get() + ahead.at % kBlock - 2);
    }
    std::string_view name = view(found[i]);
    hostAt_[i] = at;
    std::memcpy(names_.data() + at, name.data(), name.size());
    at += static_cast<uint32_t>(name.size());
    info_[i] = type(found[i]) & kTypeMask;
  }
  hostAt_[found.size()] = at;
  // Both let go of here, before the short names are made, which need room of their own.
  blocks.clear();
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
  {
    if (beside) beside->Begin(*this);
    // Ended however the naming ends, since what began may still be reading the names.
    struct Ending {
      Beside* beside;
      ~Ending() {
        if (beside) beside->End();
      }
    } ending{beside};
    AssignShortNames(PackedNames{names_.data(), hostAt_.data(), count}, dos_);
  }
  for (size_t i = 0; i < count; ++i) {
    if (!(info_[i] & kNotAscii) && LongNameIs(i, dos(i))) info_[i] |= kKept;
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
