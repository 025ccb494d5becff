#pragma once
// The short-name tables of the directories a run has read lately. A listing asks for the same
// directory several times (its description files, then its entries, then each archive in it),
// and a table of a large directory is worth building only once. A table is reused only while
// the directory is unchanged: same inode, modification and change times, and last modified
// well before the table was read, so that a change within the file system's time stamp
// granularity cannot go unnoticed.
#include <list>
#include <memory>
#include <string>
#include <utility>

#include "platform/dir_table.h"

namespace vls::platform {

class DirTableCache {
 public:
  // The table of the host directory `hostDir`, read now or kept from before; nullptr when the
  // directory cannot be read.
  std::shared_ptr<const DirTable> Get(const std::string& hostDir);

 private:
  struct Signature {
    unsigned long long dev = 0, ino = 0;
    long long mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
    bool operator==(const Signature&) const = default;
  };
  struct Slot {
    std::string hostDir;
    Signature signature;
    std::shared_ptr<const DirTable> table;
  };
  static constexpr size_t kSlots = 8;

  static bool SignatureOf(const std::string& hostDir, Signature& out);

  std::list<Slot> slots_;  // most recently used first
};

}  // namespace vls::platform
