#include "platform/host/find.h"

#include <dirent.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <new>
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

// The entries a search goes through, in table order: a list of them, or, for a search that
// picks every entry of the table, none, so that a large directory is not counted out twice.
class Picks {
 public:
  explicit Picks(size_t wholeTable) : whole_(wholeTable) {}
  explicit Picks(std::vector<uint32_t> list) : list_(std::move(list)), whole_(kListed) {}
  size_t size() const { return whole_ == kListed ? list_.size() : whole_; }
  uint32_t operator[](size_t k) const {
    return whole_ == kListed ? list_[k] : static_cast<uint32_t>(k);
  }
  bool whole() const { return whole_ != kListed; }
  const std::vector<uint32_t>& list() const { return list_; }

 private:
  static constexpr size_t kListed = static_cast<size_t>(-1);
  std::vector<uint32_t> list_;
  size_t whole_;
};

// The lines of a large directory's entries, made on the pool a little ahead of the listing,
// which then only writes them. The window is a few segments of entries: the one the listing
// is in and the next ones, each made by one pool thread. A segment the listing comes to
// before a thread has begun it is left to the listing, which makes those lines itself as it
// goes; one a thread is making is waited for, which is never long.
class LineWindow {
 public:
  static constexpr size_t kSegmentEntries = 512;
  static constexpr size_t kSegments = 16;

  LineWindow(std::shared_ptr<DirScan> scan, std::shared_ptr<const EntryLineMaker> maker)
      : scan_(std::move(scan)),
        maker_(std::move(maker)),
        segments_((scan_->table().size() + kSegmentEntries - 1) / kSegmentEntries) {
    while (posted_ < segments_ && posted_ < kSegments) Post();
  }
  ~LineWindow() {
    for (Slot& slot : slots_) {
      if (slot.job) slot.job->Cancel();
    }
  }
  LineWindow(const LineWindow&) = delete;
  LineWindow& operator=(const LineWindow&) = delete;

  // The lines of the segment that holds entry `i`, which begins at SegmentStart(i); nullptr
  // when the listing makes them itself. The segments before it are let go of: `i` only grows
  // from one call to the next.
  const EntryLines* At(size_t i) {
    size_t segment = i / kSegmentEntries;
    while (released_ < segment && released_ < segments_) Release();
    if (segment >= posted_) return nullptr;
    Slot& slot = slots_[segment % kSegments];
    uint8_t state = slot.state.load(std::memory_order_acquire);
    if (state == kQueued && slot.state.compare_exchange_strong(state, kTaken)) return nullptr;
    while (state == kMaking) {
      slot.state.wait(kMaking, std::memory_order_acquire);
      state = slot.state.load(std::memory_order_acquire);
    }
    return state == kMade && !slot.lines.empty() ? &slot.lines : nullptr;
  }
  static size_t SegmentStart(size_t i) { return i / kSegmentEntries * kSegmentEntries; }

 private:
  enum : uint8_t { kQueued, kMaking, kMade, kTaken };
  struct Slot {
    std::atomic<uint8_t> state{kTaken};
    size_t segment = 0;
    EntryLines lines;
    std::shared_ptr<PooledJob> job;
  };

  // Lets go of the oldest segment, and has the next one made in its slot.
  void Release() {
    Slot& slot = slots_[released_ % kSegments];
    // Once cancelled, no thread is in the job, and none begins it.
    if (slot.job) slot.job->Cancel();
    slot.job.reset();
    ++released_;
    if (posted_ < segments_) Post();
  }
  // Has segment posted_ made in its slot, which is free.
  void Post() {
    Slot& slot = slots_[posted_ % kSegments];
    slot.segment = posted_++;
    slot.lines.text.clear();
    slot.lines.end.clear();
    slot.lines.fileBytes.clear();
    slot.state.store(kQueued, std::memory_order_relaxed);
    // Without a pool thread to do it, the slot stays queued, and the listing takes it.
    slot.job = scan_->RunOnPool([this, &slot](int dirFd) { Make(slot, dirFd); });
  }
  // On a pool thread: makes the lines of the slot's segment, unless the listing took it.
  void Make(Slot& slot, int dirFd) {
    uint8_t queued = kQueued;
    if (!slot.state.compare_exchange_strong(queued, kMaking)) return;
    size_t first = slot.segment * kSegmentEntries;
    size_t end = std::min(first + kSegmentEntries, scan_->table().size());
    try {
      MakeLinesOf(*maker_, scan_->table(), first, end,
                  [&](size_t i) { return scan_->MetaOnPool(i, dirFd); }, slot.lines);
    } catch (const std::bad_alloc&) {
      // The listing makes these lines itself.
      slot.lines = {};
    }
    slot.state.store(kMade, std::memory_order_release);
    slot.state.notify_all();
  }

  std::shared_ptr<DirScan> scan_;
  std::shared_ptr<const EntryLineMaker> maker_;
  size_t segments_;
  size_t posted_ = 0;    // segments given to the pool
  size_t released_ = 0;  // segments let go of
  std::array<Slot, kSegments> slots_;
};

// The dot entries a search gives: ".", "..", both or none, without taking memory.
class DotNames {
 public:
  void push_back(const char* name) { names_[count_++] = name; }
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const char* operator[](size_t k) const { return names_[k]; }

 private:
  std::array<const char*, 2> names_{};
  size_t count_ = 0;
};

class ScanFind : public FindSource {
 public:
  ScanFind(std::shared_ptr<DirScan> scan, DotNames dots, Picks picks,
           uint8_t mask, bool directoriesOnly, std::shared_ptr<Prefetcher> prefetcher,
           bool longNames, std::shared_ptr<const EntryLineMaker> maker = nullptr)
      : scan_(std::move(scan)),
        dots_(dots),
        picks_(std::move(picks)),
        mask_(mask),
        directoriesOnly_(directoriesOnly),
        longNames_(longNames),
        prefetcher_(std::move(prefetcher)),
        maker_(std::move(maker)) {
    if (directoriesOnly_) {
      // The walk needs nothing of the entries the host names as directories.
      std::vector<uint32_t> reads;
      for (size_t k = 0; k < picks_.size(); ++k) {
        if (scan_->table().type(picks_[k]) != DT_DIR) reads.push_back(picks_[k]);
      }
      readAhead_ = scan_->ReadAhead(reads);
    } else {
      readAhead_ = picks_.whole() ? scan_->ReadAheadWhole() : scan_->ReadAhead(picks_.list());
    }
    if (prefetcher_) prefetcher_->Walking(scan_);
  }
  ~ScanFind() override {
    if (readAhead_) readAhead_->Cancel();
    if (prefetcher_) prefetcher_->Left(scan_->dir().get());
  }

  int Next(FindRecord& out) override {
    if (nextDot_ < dots_.size()) {
      Dot(nextDot_++, out);
      return kErrNone;
    }
    while (nextPick_ < picks_.size()) {
      // What the entries a few ahead hold was written by other threads: asked for now, it
      // is here when the listing comes to them.
      if (nextPick_ + kPrefetchAhead < picks_.size()) scan_->Prefetch(picks_[nextPick_ + kPrefetchAhead]);
      uint32_t i = picks_[nextPick_++];
      if (!Entry(i, out)) continue;
      if (MaskAllows(out.attr, mask_)) return kErrNone;
    }
    return kErrNoMoreFiles;
  }

  // The dots come first, then the picks, each counted whether it was given or passed over.
  uint32_t Place() const override { return static_cast<uint32_t>(nextDot_ + nextPick_ - 1); }

  bool Linked(bool& linked) const override {
    // The dots come first: a pick taken means the record given last is a pick.
    if (nextPick_ == 0) return false;
    linked = scan_->Linked(picks_[nextPick_ - 1]);
    return true;
  }

  bool Made(size_t most, MadeLines& out) override {
    // Every entry of the table is a pick, and the mask lets every entry of a host directory
    // through: the next entries are the next of the table.
    constexpr uint8_t kHostAttributes = kAttrHidden | kAttrSystem | kAttrDirectory;
    if (nextDot_ < dots_.size() || !picks_.whole() ||
        (mask_ & kHostAttributes) != kHostAttributes) {
      return false;
    }
    // The lines came with the reading, or are made in a window ahead from the first call on
    // (that is, once the listing writes made lines at all), where it pays.
    const EntryLines* lines = &scan_->lines();
    size_t base = 0;
    if (lines->empty()) {
      if (maker_ && picks_.size() >= 2 * LineWindow::kSegmentEntries && PoolThreads() > 0) {
        // The window's threads read what its lines need, segment by segment: a read ahead
        // of the whole directory would only keep the pool from them.
        if (readAhead_) readAhead_->Cancel();
        window_ = std::make_unique<LineWindow>(scan_, std::move(maker_));
      }
      maker_.reset();
      if (!window_) return false;
      lines = window_->At(nextPick_);
      if (lines == nullptr) return false;
      base = LineWindow::SegmentStart(nextPick_);
    }
    size_t first = nextPick_ - base;
    size_t last = first;
    size_t count = std::min(picks_.size() - base, lines->end.size());
    uint32_t begin = first == 0 ? 0 : lines->end[first - 1];
    uint32_t at = begin;
    while (last < count && last - first < most && lines->end[last] != at) {
      at = lines->end[last];
      ++last;
    }
    if (last == first) return false;
    out.text = std::string_view(lines->text).substr(begin, at - begin);
    out.count = last - first;
    out.fileBytes = lines->fileBytes[last] - lines->fileBytes[first];
    nextPick_ = base + last;
    return true;
  }

  bool Again(uint32_t place, FindRecord& out) const override {
    if (place < dots_.size()) {
      Dot(place, out);
      return true;
    }
    size_t pick = place - dots_.size();
    return pick < picks_.size() && Entry(picks_[pick], out);
  }

 private:
  void Dot(size_t k, FindRecord& out) const {
    out = {kAttrDirectory, directoriesOnly_ ? 0 : scan_->DotTime(), 0, dots_[k], {}};
  }

  // The record of table entry `i`; false when the entry is gone.
  bool Entry(uint32_t i, FindRecord& out) const {
    const DirTable& table = scan_->table();
    if (directoriesOnly_ && table.type(i) == DT_DIR && !scan_->HasMeta(i)) {
      // The host named it a directory, and the walk needs nothing more.
      out.attr = static_cast<uint8_t>(kAttrDirectory | NameAttributes(table.host(i)));
      out.time = 0;
      out.size = 0;
      out.name = table.dos(i);
      out.longName.clear();
    } else {
      EntryMeta meta = scan_->Meta(i);
      if (meta.gone) return false;
      HostRecord(*scan_, i, meta, out);
    }
    if (longNames_) out.longName = table.host(i);
    return true;
  }

  std::shared_ptr<DirScan> scan_;
  DotNames dots_;
  Picks picks_;
  uint8_t mask_;
  bool directoriesOnly_;
  bool longNames_;
  std::shared_ptr<PooledJob> readAhead_;
  std::shared_ptr<Prefetcher> prefetcher_;
  size_t nextDot_ = 0;
  size_t nextPick_ = 0;
  std::shared_ptr<const EntryLineMaker> maker_;  // until the window is made, if it is
  std::unique_ptr<LineWindow> window_;           // let go of first: its threads use the rest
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

void MakeLinesOf(const EntryLineMaker& maker, const DirTable& table, size_t first, size_t end,
                 const std::function<EntryMeta(size_t)>& metaOf, EntryLines& lines) {
  lines.end.reserve(end - first);
  lines.fileBytes.reserve(end - first + 1);
  lines.fileBytes.push_back(0);
  FindRecord record;
  for (size_t i = first; i < end; ++i) {
    size_t before = lines.text.size();
    bool made = false;
    EntryMeta meta = metaOf(i);
    if (!meta.gone) {
      HostRecord(table, i, meta, record);
      made = maker(record, lines.text) && lines.text.size() != before;
    }
    // No directory holds that much text; a maker that wrote it gets none.
    if (lines.text.size() > UINT32_MAX) {
      lines = {};
      return;
    }
    int64_t bytes = made && !(record.attr & kAttrDirectory) ? record.size : 0;
    lines.end.push_back(static_cast<uint32_t>(lines.text.size()));
    lines.fileBytes.push_back(lines.fileBytes.back() + bytes);
  }
}

void HostRecord(const DirScan& scan, size_t i, const EntryMeta& meta, FindRecord& record) {
  HostRecord(scan.table(), i, meta, record);
}

void HostRecord(const DirTable& table, size_t i, const EntryMeta& meta, FindRecord& record) {
  AssignShort(record.name, table.dos(i));
  record.attr = static_cast<uint8_t>(meta.attr | NameAttributes(table.host(i)));
  record.size = meta.size;
  record.time = meta.described ? meta.time : 0;
  record.longName.clear();
}

std::shared_ptr<FindSource> FindInScan(const std::shared_ptr<DirScan>& scan, bool isRoot,
                                       const std::string& pattern, uint8_t mask,
                                       bool directoriesOnly, std::shared_ptr<Prefetcher> prefetcher,
                                       bool longNames, std::shared_ptr<const EntryLineMaker> maker) {
  std::string fcbPattern = FcbPattern(pattern);
  DotNames dots;
  if (!isRoot && MaskAllows(kAttrDirectory, mask)) {
    static const std::string forms[2] = {FcbName("."), FcbName("..")};
    const char* names[2] = {".", ".."};
    for (int k = 0; k < 2; ++k) {
      if (FcbMatches(fcbPattern, forms[k])) dots.push_back(names[k]);
    }
  }
  // Names are matched before anything is asked of the host, so that a narrow pattern in a
  // large directory costs one compare per entry and no system call.
  const DirTable& table = scan->table();
  bool everyName = fcbPattern.find_first_not_of('?') == std::string::npos;
  if (everyName && !directoriesOnly) {
    if (dots.empty() && table.size() == 0) return nullptr;
    return std::make_shared<ScanFind>(scan, dots, Picks(table.size()), mask, false,
                                      nullptr, longNames, std::move(maker));
  }
  std::vector<uint32_t> picks;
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
  return std::make_shared<ScanFind>(scan, dots, Picks(std::move(picks)), mask,
                                    directoriesOnly,
                                    directoriesOnly ? std::move(prefetcher) : nullptr, longNames);
}

}  // namespace vls::platform
