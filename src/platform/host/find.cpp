#include "platform/host/find.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/dos_time.h"
#include "platform/fcb_match.h"
#include "platform/host/read_pool.h"

namespace vls::platform {
namespace {

// How many entries ahead of the listing their records are fetched into the cache.
constexpr size_t kPrefetchAhead = 6;

uint8_t NameAttributes(std::string_view host) {
  return !host.empty() && host[0] == '.' ? kAttrHidden : 0;
}

// True when the host's own word for the entry's type says it is no directory and no link.
bool CertainlyNoDirectory(unsigned char type) {
  return type != DT_UNKNOWN && type != DT_DIR && type != DT_LNK;
}

class ScanFind : public FindSource {
 public:
  ScanFind(std::shared_ptr<DirScan> scan, std::vector<const char*> dots,
           std::vector<uint32_t> picks, uint8_t mask, bool directoriesOnly,
           std::shared_ptr<Prefetcher> prefetcher, bool longNames)
      : scan_(std::move(scan)),
        dots_(std::move(dots)),
        picks_(std::move(picks)),
        mask_(mask),
        directoriesOnly_(directoriesOnly),
        longNames_(longNames),
        prefetcher_(std::move(prefetcher)) {
    if (directoriesOnly_) {
      // The walk needs nothing of the entries the host names as directories.
      std::vector<uint32_t> reads;
      for (uint32_t i : picks_) {
        if (scan_->table().type(i) != DT_DIR) reads.push_back(i);
      }
      readAhead_ = scan_->ReadAhead(reads);
    } else {
      readAhead_ = scan_->ReadAhead(picks_);
    }
    if (prefetcher_) prefetcher_->Walking(scan_);
  }
  ~ScanFind() override {
    if (readAhead_) readAhead_->Cancel();
    if (prefetcher_) prefetcher_->Left(scan_->dir().get());
  }

  int Next(FindRecord& out) override {
    if (nextDot_ < dots_.size()) {
      const char* name = dots_[nextDot_++];
      out = {kAttrDirectory, directoriesOnly_ ? 0 : scan_->DotTime(), 0, name, {}};
      return kErrNone;
    }
    while (nextPick_ < picks_.size()) {
      // What the entries a few ahead hold was written by other threads: asked for now, it
      // is here when the listing comes to them.
      if (nextPick_ + kPrefetchAhead < picks_.size()) scan_->Prefetch(picks_[nextPick_ + kPrefetchAhead]);
      uint32_t i = picks_[nextPick_++];
      const DirTable& table = scan_->table();
      if (directoriesOnly_ && table.type(i) == DT_DIR && !scan_->HasMeta(i)) {
        // The host named it a directory, and the walk needs nothing more.
        out.attr = static_cast<uint8_t>(kAttrDirectory | NameAttributes(table.host(i)));
        out.time = 0;
        out.size = 0;
        out.name = table.dos(i);
        out.longName.clear();
      } else {
        if (scan_->Meta(i).gone) continue;
        HostRecord(*scan_, i, out);
      }
      if (longNames_) out.longName = table.host(i);
      if (MaskAllows(out.attr, mask_)) return kErrNone;
    }
    return kErrNoMoreFiles;
  }

 private:
  std::shared_ptr<DirScan> scan_;
  std::vector<const char*> dots_;
  std::vector<uint32_t> picks_;
  uint8_t mask_;
  bool directoriesOnly_;
  bool longNames_;
  std::shared_ptr<PooledJob> readAhead_;
  std::shared_ptr<Prefetcher> prefetcher_;
  size_t nextDot_ = 0;
  size_t nextPick_ = 0;
};

}  // namespace

namespace {

// A short name into `out` without the string's general copy, which is slow to start for a
// dozen bytes.
void AssignShort(std::string& out, std::string_view name) {
  out.resize(name.size());
  char* to = out.data();
  if (name.size() >= 8) {
    std::memcpy(to, name.data(), 8);
    std::memcpy(to + name.size() - 8, name.data() + name.size() - 8, 8);
  } else {
    for (size_t i = 0; i < name.size(); ++i) to[i] = name[i];
  }
}

}  // namespace

void HostRecord(DirScan& scan, size_t i, FindRecord& record) {
  const EntryMeta& meta = scan.Meta(i);
  AssignShort(record.name, scan.table().dos(i));
  record.attr = static_cast<uint8_t>(meta.attr | NameAttributes(scan.table().host(i)));
  record.size = meta.size;
  record.time = meta.described ? meta.time : 0;
  record.longName.clear();
}

std::shared_ptr<FindSource> FindInScan(const std::shared_ptr<DirScan>& scan, bool isRoot,
                                       const std::string& pattern, uint8_t mask,
                                       bool directoriesOnly, std::shared_ptr<Prefetcher> prefetcher,
                                       bool longNames) {
  std::string fcbPattern = FcbPattern(pattern);
  std::vector<const char*> dots;
  if (!isRoot && MaskAllows(kAttrDirectory, mask)) {
    for (const char* name : {".", ".."}) {
      if (FcbMatches(fcbPattern, FcbName(name))) dots.push_back(name);
    }
  }
  // Names are matched before anything is asked of the host, so that a narrow pattern in a
  // large directory costs one compare per entry and no system call.
  const DirTable& table = scan->table();
  std::vector<uint32_t> picks;
  bool everyName = fcbPattern.find_first_not_of('?') == std::string::npos;
  // A narrow pattern (a description file's name) picks few entries of a large directory.
  if (everyName) picks.reserve(table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    if (directoriesOnly && CertainlyNoDirectory(table.type(i))) continue;
    if (everyName || FcbMatches(fcbPattern, FcbName(table.dos(i)))) {
      picks.push_back(static_cast<uint32_t>(i));
    }
  }
  if (dots.empty() && picks.empty() && !HasWildcards(pattern)) {
    size_t entry = table.Find(pattern);
    if (entry != DirTable::npos) picks.push_back(static_cast<uint32_t>(entry));
  }
  if (dots.empty() && picks.empty()) return nullptr;
  return std::make_shared<ScanFind>(scan, std::move(dots), std::move(picks), mask, directoriesOnly,
                                    directoriesOnly ? std::move(prefetcher) : nullptr, longNames);
}

}  // namespace vls::platform
