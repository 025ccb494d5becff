#pragma once
// Find first over one host directory: the entries that match a DOS name pattern and an
// attribute mask, as DOS would return them from a FAT directory.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dir_table.h"
#include "platform/dos.h"

namespace vls::platform {

// True when DOS's find rule lets an entry with `attr` through `mask`: hidden, system and
// directory entries only when the mask names them.
bool MaskAllows(uint8_t attr, uint8_t mask);

// The find record of the host entry `entry` in the host directory `hostDir` (`dirFd` an open
// descriptor of it, or -1): attributes, packed local time and size as a DOS directory
// would hold them. Symbolic links are described as what they point to.
FindRecord DescribeHostEntry(int dirFd, const std::string& hostDir, const NamedEntry& entry);

// Collects the entries of `hostDir` (whose names are in `table`) that match the last path
// component `pattern` and the mask: "." and ".." first unless `isRoot`, then the entries in
// byte order of their host names. A pattern without wildcards that matches no short name is
// also tried as a host name in any case. Returns kErrNone, or kErrFileNotFound when nothing
// matched. With `directoriesOnly`, entries the host already named regular files are left out
// without asking anything more of the host.
int FindInHostDir(const std::string& hostDir, bool isRoot, const DirTable& table,
                  const std::string& pattern, uint8_t mask, std::vector<FindRecord>& out,
                  bool directoriesOnly = false);

}  // namespace vls::platform
