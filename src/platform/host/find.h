#pragma once
// Find first over one host directory: the entries that match a DOS name pattern and an
// attribute mask, as DOS would return them from a FAT directory.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/dos.h"
#include "platform/host/directory.h"
#include "platform/host/prefetch.h"

namespace vls::platform {

// The find record of entry `i` of `scan`, whose metadata is `meta`: attributes, packed local
// time and size as a DOS directory would hold them.
void HostRecord(const DirScan& scan, size_t i, const EntryMeta& meta, FindRecord& record);
// The same for entry `i` of `table`.
void HostRecord(const DirTable& table, size_t i, const EntryMeta& meta, FindRecord& record);

// The text `maker` makes for the entries [first, end) of `table`, into `lines` (entry
// first + k as its k-th), with each entry's metadata from `metaOf(i)`. A gone entry gets none.
void MakeLinesOf(const EntryLineMaker& maker, const DirTable& table, size_t first, size_t end,
                 const std::function<EntryMeta(size_t)>& metaOf, EntryLines& lines);

// A search over the entries of `scan` that match the last path component `pattern` and the
// mask: "." and ".." first unless `isRoot`, then the entries in byte order of their host names.
// A pattern without wildcards that matches no short name is also tried as a host name in any
// case. The entries' metadata is read ahead of the caller. With `directoriesOnly`, entries the
// host already named as something else than a directory are left out and directories are
// described by what their names tell (see Dos::FindSubdirectories); the subdirectories it
// hands out next are then read ahead through `prefetcher`, when there is one. nullptr when no
// name matches; entries that are gone by the time their metadata is read are left out. With
// `longNames` each record carries its host name (FindRecord::longName). With `maker`, a search
// of a large directory has the pool make its entries' lines a little ahead of the caller, for
// FindSource::Made to give.
std::shared_ptr<FindSource> FindInScan(const std::shared_ptr<DirScan>& scan, bool isRoot,
                                       const std::string& pattern, uint8_t mask,
                                       bool directoriesOnly,
                                       std::shared_ptr<Prefetcher> prefetcher = nullptr,
                                       bool longNames = false,
                                       std::shared_ptr<const EntryLineMaker> maker = nullptr);

}  // namespace vls::platform
