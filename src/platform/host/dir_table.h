#pragma once
// The entries of one host directory with the short names they are shown under. A DOS path is
// resolved through the same table, so every name a listing shows can be opened and entered.
// A directory may hold millions of entries, so the table keeps each one compactly: its host
// name in one block of bytes with the others, its short name inline, and its type; entries are
// told by their index, in byte order of the host names.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/alias.h"

namespace vls::platform {

// Asks the processor to fetch the `size` bytes at `data` into its cache.
inline void PrefetchBytes(const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  for (size_t at = 0; at < size; at += 64) __builtin_prefetch(p + at);
}

class DirTable {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  // What may go on beside the making of the short names, which in a large directory takes a
  // while: Begin is called once the host names and their types are in place, and End before
  // the table is changed again. In between, other threads may read host(i) and type(i).
  class Beside {
   public:
    virtual void Begin(const DirTable& table) = 0;
    virtual void End() = 0;

   protected:
    ~Beside() = default;
  };

  // How LoadAt may read: kInParts lets pool threads read parts of a large directory on
  // descriptors of their own, opened from the one given; kJustOpened says that nothing has
  // read through that descriptor since it was opened, so that it stands at the start.
  enum LoadWays : unsigned { kInParts = 1, kJustOpened = 2 };
  // Reads the names in the directory open as `dirFd` ("." and ".." left out), from its start;
  // the descriptor stays open. False when the directory cannot be read.
  bool LoadAt(int dirFd, Beside* beside = nullptr, unsigned ways = 0);
  // Builds the table from names already read, in any order (for tests and callers that list
  // the directory themselves).
  void Assign(std::vector<std::string> hostNames);

  // The number of entries.
  size_t size() const { return info_.size(); }
  // About what the table holds in memory.
  size_t Bytes() const {
    return names_.capacity() + hostAt_.capacity() * sizeof(uint32_t) + info_.capacity() +
           dos_.capacity() * sizeof(ShortName) + byDosName_.capacity() * sizeof(uint32_t);
  }
  // Entry `i`'s name on the host, bytes as they are (no 0 byte after it).
  std::string_view host(size_t i) const {
    return std::string_view(names_.data() + hostAt_[i], hostAt_[i + 1] - hostAt_[i]);
  }
  // Entry `i`'s 8.3 name in upper case code page 437.
  std::string_view dos(size_t i) const { return dos_[i].view(); }
  // Asks the processor to fetch what entry `i` holds.
  void Prefetch(size_t i) const {
    __builtin_prefetch(&dos_[i]);
    __builtin_prefetch(&hostAt_[i]);
    __builtin_prefetch(names_.data() + hostAt_[i]);
  }
  // Asks the processor to fetch all that the table holds, a small table made on another
  // thread being about to be looked through.
  void PrefetchAll() const {
    PrefetchBytes(names_.data(), names_.size());
    PrefetchBytes(hostAt_.data(), hostAt_.size() * sizeof(uint32_t));
    PrefetchBytes(info_.data(), info_.size());
    PrefetchBytes(dos_.data(), dos_.size() * sizeof(ShortName));
  }
  // The file type the host named with entry `i` (DT_*), 0 when it did not.
  unsigned char type(size_t i) const { return info_[i] & kTypeMask; }

  // The entry that a name given in a DOS path stands for: its short name in any case, or,
  // failing that, its host name in any case (so that a path typed with the long names a
  // Linux user sees still works). npos when none. For the thread that owns the table.
  size_t Find(std::string_view name) const;
  // The entry whose host name is exactly `hostName`; npos when none.
  size_t FindHost(std::string_view hostName) const;

 private:
  static constexpr uint8_t kTypeMask = 0x0F;
  // The host name holds a byte outside printable ASCII.
  static constexpr uint8_t kNotAscii = 0x10;
  // The short name is the host name of printable ASCII upper-cased: a name typed finds the
  // entry by its short name or not at all.
  static constexpr uint8_t kKept = 0x20;

  // With the host names and their types in place (in byte order, no two alike), gives the
  // entries their short names and notes what the lookups need.
  void Finish(Beside* beside = nullptr);
  // True when the host name of entry `i`, upper-cased, is `key`.
  bool LongNameIs(size_t i, std::string_view key) const;
  // Builds the index by short name.
  void IndexShortNames() const;

  std::vector<char> names_;       // the host names in table order, back to back
  std::vector<uint32_t> hostAt_;  // where each name begins in names_, and where the last ends
  std::vector<uint8_t> info_;     // the type and the kNotAscii flag
  std::vector<ShortName> dos_;
  // Entries by short name, made once a table has been asked often enough to pay for it: an
  // open-addressing table of entry index + 1 (0 is a free slot), its size a power of two at
  // least a quarter more than the number of entries.
  mutable std::vector<uint32_t> byDosName_;
  mutable uint32_t lookups_ = 0;
  // Bit k: a host name of printable ASCII is k bytes long (63 standing for 63 and more).
  uint64_t asciiLengths_ = 0;
  bool anyNotAscii_ = false;  // a host name holds a byte outside printable ASCII
};

// The short name of the entry `host` of the directory open as `dirFd`, as a table of the
// directory would give it, found without making the table: false when the directory cannot
// be read or holds no such entry.
bool ShortNameIn(int dirFd, std::string_view host, std::string& dos);

// A host name as the system calls want it: followed by a 0 byte.
class HostCName {
 public:
  explicit HostCName(std::string_view name);
  const char* c_str() const { return long_.empty() ? short_ : long_.c_str(); }

 private:
  char short_[256];
  std::string long_;
};

}  // namespace vls::platform
