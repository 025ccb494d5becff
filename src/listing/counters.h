#pragma once
// What one directory's listing has written so far; the footer reads it.
#include <cstdint>

namespace vls {

struct DirCounters {
  int64_t entriesListed = 0;  // lines written by the entry-line writer
  int64_t bytesListed = 0;    // sizes of the plain files and archives written
  int64_t spaceListed = 0;    // the same sizes rounded up to whole clusters (/AST, /FF)
};

// The drive geometry that /AST, /FF and /ASF use; read once per run.
struct DriveGeometry {
  int64_t diskSize = 0;     // -1 when the drive could not be asked
  int64_t clusterSize = 1;  // 2048 when the drive could not be asked
};

}  // namespace vls
