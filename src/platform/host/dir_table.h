#pragma once
// The entries of one host directory with the short names they are shown under. A DOS path is
// resolved through the same table, so every name a listing shows can be opened and entered.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vls::platform {

struct NamedEntry {
  std::string host;  // the name on the host, bytes as they are
  std::string dos;   // the 8.3 name in upper case code page 437
  unsigned char type = 0;  // the file type the host named with it (DT_*), 0 when it did not
};

class DirTable {
 public:
  // Reads the names in the directory open as `dirFd` ("." and ".." left out), from its start;
  // the descriptor stays open. False when the directory cannot be read.
  bool LoadAt(int dirFd);
  // Builds the table from names already read, in any order (for tests and callers that list
  // the directory themselves).
  void Assign(std::vector<std::string> hostNames);

  // The entries in byte order of their host names.
  const std::vector<NamedEntry>& entries() const { return entries_; }

  // The entry that a name given in a DOS path stands for: its short name in any case, or,
  // failing that, its host name in any case (so that a path typed with the long names a
  // Linux user sees still works). nullptr when none.
  const NamedEntry* Find(std::string_view name) const;
  // The entry whose host name is exactly `hostName`; nullptr when none.
  const NamedEntry* FindHost(std::string_view hostName) const;

 private:
  // True when the host name of `entry`, upper-cased, is `key`.
  static bool LongNameIs(const NamedEntry& entry, const std::string& key);

  std::vector<NamedEntry> entries_;
  // Entries by short name: an open-addressing table of entry index + 1 (0 is a free slot),
  // its size a power of two at least twice the number of entries.
  std::vector<uint32_t> byDosName_;
};

}  // namespace vls::platform
