#pragma once
// The erased entries of a directory (/E), listed after its live ones: every entry the erased
// search marks as erased, with "?" for its lost first character and the Erased comment,
// through the same filters and the same line writer as the live entries, unsorted, in the
// order they stand on the disk. A search that fails says why in a line of its own.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "erased/disk_geometry.h"
#include "listing/counters.h"
#include "listing/entry_line.h"
#include "platform/dos.h"
#include "platform/terminal/console.h"
#include "present/messages.h"
#include "records/file_specs.h"
#include "records/settings.h"

namespace vls {

struct ErasedListing {
  platform::Dos& dos;
  platform::Console& console;
  const Settings& settings;
  const Language& language;
  const FileSpecTable& specs;
  EntryLineWriter& lines;
  const DirCounters& counters;
  std::function<bool(uint8_t attr, int64_t size, uint32_t time)> passesFilters;
  // The clusters the searches of the run have read as parts of directories.
  std::shared_ptr<erased::DirectoryClusters> clusters =
      std::make_shared<erased::DirectoryClusters>();
};

// Lists the erased entries of the directory of `listingPath` ("A:\GAMES\*.*").
void ListErasedEntries(const std::string& listingPath, const ErasedListing& listing);

}  // namespace vls
