#include "listing/sort.h"

#include <memory>
#include <new>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

namespace vls {
namespace {

constexpr size_t kSlotsPerPage = 4096;
constexpr size_t kRecordsPerChunk = 256;
static_assert(kSortLimit % kSlotsPerPage == 0, "the limit fills whole pages");
// Working on the smaller part at once and putting the larger one aside keeps the stack at
// most log2(kSortLimit) = 20 ranges deep.
constexpr int kStackDepth = 32;

}  // namespace

struct EntryList::Storage {
  const AllocationGate* gate = nullptr;
  std::vector<std::unique_ptr<uint32_t[]>> pages;
  std::vector<std::unique_ptr<platform::FindRecord[]>> chunks;
  platform::FindRecord pivot;
  size_t count = 0;
  size_t limit = 0;
  size_t cursor = 0;
  int status = kSortDone;

  bool Allowed(size_t bytes) const { return !*gate || (*gate)(bytes); }
  uint32_t& Slot(size_t k) { return pages[k / kSlotsPerPage][k % kSlotsPerPage]; }
  platform::FindRecord& Record(uint32_t index) {
    return chunks[index / kRecordsPerChunk][index % kRecordsPerChunk];
  }
  platform::FindRecord& AtSlot(size_t k) { return Record(Slot(k)); }

  // Takes the page table; false when it cannot be had. The pages themselves are taken as the
  // records arrive, so that a directory of a few entries does not pay for a million slots.
  bool TakePageTable(size_t maxRecords) {
    size_t pageCount = (maxRecords + kSlotsPerPage - 1) / kSlotsPerPage;
    if (!Allowed(pageCount * sizeof(void*))) return false;
    pages.reserve(pageCount);
    return true;
  }

  // Makes room for record number `count`: its slot's page and its copy; false when memory ran
  // out.
  bool RoomForRecord() {
    if (count / kSlotsPerPage >= pages.size()) {
      if (!Allowed(kSlotsPerPage * sizeof(uint32_t))) return false;
      std::unique_ptr<uint32_t[]> page(new (std::nothrow) uint32_t[kSlotsPerPage]());
      if (!page) return false;
      pages.push_back(std::move(page));
    }
    if (count < chunks.size() * kRecordsPerChunk) return true;
    if (!Allowed(kRecordsPerChunk * sizeof(platform::FindRecord))) return false;
    std::unique_ptr<platform::FindRecord[]> chunk(new (std::nothrow)
                                                      platform::FindRecord[kRecordsPerChunk]);
    if (!chunk) return false;
    chunks.push_back(std::move(chunk));
    return true;
  }

  void Exchange(size_t a, size_t b) { std::swap(Slot(a), Slot(b)); }
  void Quicksort(const SortLess& less, std::minstd_rand& random);
  void Partition(const SortLess& less, std::minstd_rand& random, int lo, int hi, int& i, int& j);
};

void EntryList::Storage::Partition(const SortLess& less, std::minstd_rand& random, int lo, int hi,
                                   int& i, int& j) {
  // The pivot is drawn from lo to hi - 1: never the last slot of the range.
  std::uniform_int_distribution<int> draw(0, hi - lo - 1);
  pivot = AtSlot(static_cast<size_t>(lo + draw(random)));
  i = lo;
  j = hi;
  do {
    // The bounds only matter for a comparison that is not a consistent order; they keep
    // every index inside the range whatever the caller's comparison does.
    while (i < hi && less(AtSlot(static_cast<size_t>(i)), pivot)) ++i;
    while (j > lo && less(pivot, AtSlot(static_cast<size_t>(j)))) --j;
    if (i <= j) {
      if (i != j) Exchange(static_cast<size_t>(i), static_cast<size_t>(j));
      ++i;
      --j;
    }
  } while (i <= j);
}

void EntryList::Storage::Quicksort(const SortLess& less, std::minstd_rand& random) {
  std::pair<int, int> stack[kStackDepth];
  int top = 0;
  stack[top++] = {0, static_cast<int>(count) - 1};
  while (top > 0) {
    auto [lo, hi] = stack[--top];
    while (lo < hi) {
      int i = 0, j = 0;
      Partition(less, random, lo, hi, i, j);
      if (j - lo < hi - i) {
        if (i < hi) stack[top++] = {i, hi};
        hi = j;
      } else {
        if (lo < j) stack[top++] = {lo, j};
        lo = i;
      }
    }
  }
}

bool EntryList::Send(const platform::FindRecord& record) {
  Storage& s = storage_;
  if (s.status != kSortDone) return false;
  if (s.count > s.limit) {
    s.status = kSortTooMany;
    return false;
  }
  if (!s.RoomForRecord()) {
    s.status = kSortNoMemory;
    return false;
  }
  uint32_t index = static_cast<uint32_t>(s.count);
  s.Record(index) = record;
  s.Slot(s.count) = index;
  ++s.count;
  return true;
}

bool EntryList::Get(platform::FindRecord& record) {
  Storage& s = storage_;
  if (s.cursor >= s.limit) return false;
  record = s.AtSlot(s.cursor++);
  return true;
}

int SortEntries(size_t maxRecords, const SortSender& sender, const SortLess& less,
                const SortReceiver& receiver, const AllocationGate& gate) {
  if (maxRecords == 0 || maxRecords > kSortLimit) maxRecords = kSortLimit;
  // Everything the sort takes lives in `storage` and goes with it, however the call ends:
  // a normal return, a failed allocation, or a stop key thrown out of the receiver.
  EntryList::Storage storage;
  storage.gate = &gate;
  storage.limit = maxRecords - 1;
  EntryList list(storage);
  try {
    if (!storage.TakePageTable(maxRecords)) return kSortNoMemory;
    if (sender) sender(list);
    if (storage.status == kSortDone && storage.count > 1) {
      // A generator that always starts alike makes equal records come out the same way on
      // every run.
      std::minstd_rand random(1);
      storage.Quicksort(less, random);
    }
    if (storage.status != kSortDone) return storage.status;
    storage.limit = storage.count;
    storage.cursor = 0;
    if (receiver) receiver(list);
  } catch (const std::bad_alloc&) {
    return kSortNoMemory;
  }
  return kSortDone;
}

std::string TooManyToSortText() {
  return "Too many files to sort; tops out at " + std::to_string(kSortLimit) + " - sorry!";
}

namespace {

// The name part that "N" compares: before the first dot when the dot is not the first
// character, else the whole name ("." and "..").
std::string_view NamePart(std::string_view name) {
  size_t dot = name.find('.');
  return dot != std::string_view::npos && dot >= 1 ? name.substr(0, dot) : name;
}

// The extension that "E" compares: after the first dot when the dot is not the first
// character, else empty.
std::string_view ExtensionPart(std::string_view name) {
  size_t dot = name.find('.');
  return dot != std::string_view::npos && dot >= 1 ? name.substr(dot + 1) : std::string_view();
}

// The listing marks a directory with -1 when it takes the entry; the order goes by the size
// that DOS reported for it, which is 0.
int64_t SortSize(const platform::FindRecord& r) {
  return (r.attr & platform::kAttrDirectory) && r.size < 0 ? 0 : r.size;
}

// -1, 0 or 1 as a sorts before, with or after b by one key letter; 0 for unknown letters.
template <typename T>
int Order(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareKey(char key, const platform::FindRecord& x, const platform::FindRecord& y) {
  switch (key) {
    case 'N':
      return Order(NamePart(x.name), NamePart(y.name));
    case 'E':
      return Order(ExtensionPart(x.name), ExtensionPart(y.name));
    case 'S':
      return Order(SortSize(x), SortSize(y));
    // Year, month, day, hour and minute lie above the two-second field, in that order.
    case 'D':
      return Order(x.time >> 5, y.time >> 5);
    case 'A':
      return Order(x.attr, y.attr);
    case 'G': {
      bool xDir = (x.attr & platform::kAttrDirectory) != 0;
      bool yDir = (y.attr & platform::kAttrDirectory) != 0;
      return Order(!xDir, !yDir);
    }
    default:
      return 0;
  }
}

}  // namespace

bool EntryLess(const std::string& sortOrder, const platform::FindRecord& a,
               const platform::FindRecord& b) {
  for (size_t k = 0; k < sortOrder.size(); ++k) {
    const platform::FindRecord* x = &a;
    const platform::FindRecord* y = &b;
    if (sortOrder[k] == '-' && k + 1 < sortOrder.size()) {
      ++k;
      std::swap(x, y);
    }
    char key = sortOrder[k];
    if (key >= 'a' && key <= 'z') key = static_cast<char>(key - 32);
    int order = CompareKey(key, *x, *y);
    if (order != 0) return order < 0;
  }
  return false;
}

}  // namespace vls
