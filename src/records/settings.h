#pragma once
// The run's options: filled by the option parser from VLSCMD and the command line, read-only
// once the listing starts.
#include <cstdint>
#include <limits>
#include <string>

namespace vls {

// One date option; month 0 means the option was not given.
struct DateLimit {
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t day = 0;
  bool active() const { return month != 0; }
};

// Attribute flags in the order R, D, H, S, A.
struct AttrFlags {
  bool readOnly = false;
  bool directory = false;
  bool hidden = false;
  bool system = false;
  bool archive = false;
};

struct Settings {
  bool showAttributes = false;          // /FA
  bool includeHidden = false;           // /H
  bool use24HourClock = false;          // /24, /12 (starts as the country's clock)
  bool textLinesOnly = false;           // /T
  bool noComments = false;              // /NC
  bool no4DosDescriptions = false;      // /N4D
  bool noCompressedComments = false;    // /NCF
  bool noFileInfoDescriptions = false;  // /NFI
  bool noBbsDescriptions = false;       // /NBB
  bool noVolumeLabel = false;           // /NV
  bool noHeader = false;                // /NH, /B
  bool actualSpaceTotals = false;       // /AST
  bool actualSpaceFiles = false;        // /ASF
  bool fullFooter = false;              // /FF
  bool noTitle = false;                 // /NT
  bool noExpansion = false;             // /NEC, /NFS, /B
  bool clearScreen = false;             // /CLS
  bool noFileStats = false;             // /NFS, /B
  bool leftJustifyNames = false;        // /LJF, /B
  bool noFooter = false;                // /NF, /B
  bool showSerialNumber = false;        // /SVS
  bool exeComments = false;             // /EC
  bool upperCaseNames = false;          // /U
  bool lowerCaseNames = false;          // /L
  bool lowerCaseFileNames = false;      // /ALF
  bool justFreeSpace = false;           // /JFS
  bool walkSubdirectories = false;      // /S
  bool includeErased = false;           // /E
  bool oneKeyWhenRedirected = false;    // /1K
  bool noOneKey = false;                // /NK
  bool verticalLines = false;           // /VL
  bool transferTime = false;            // /TT
  bool colourNameOnly = false;          // /CN
  bool barePathNames = false;           // /B
  bool joinedDriveSpace = false;        // /JOIN
  // /LFN: each entry's own name beside its 8.3 name, in the comment column; /B writes the
  // host paths themselves.
  bool showLongNames = false;
  int entriesPerLine = 1;               // /1 to /9, /W
  // /1ST; without it a directory has no line limit (a fixed default would drop the entries
  // of a large directory, or of a folder of large archives, without a word).
  int64_t firstCount = std::numeric_limits<int64_t>::max();
  AttrFlags attrRequired;               // /A letters
  AttrFlags attrExcluded;               // /A letters after "-", /B (directory)
  std::string sortOrder;                // /O, at most 16 characters
  // Sizes are 64-bit: no default bound may hide a large file.
  int64_t sizeAbove = -99999999;                               // /GT
  int64_t sizeBelow = std::numeric_limits<int64_t>::max();     // /LT
  DateLimit beforeDate;                 // /BEF
  DateLimit onlyDate;                   // /ONLY
  DateLimit afterDate;                  // /AFT
  bool pauseEachPage = false;           // /P

  bool oneColumn() const { return entriesPerLine < 2 || entriesPerLine > 9; }
};

}  // namespace vls
