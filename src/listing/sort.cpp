#include "listing/sort.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

namespace vls {
namespace {

// Records are kept in chunks of this many, so that a directory of a few entries takes little
// and a large one needs no single large block.
constexpr size_t kRecordsPerChunk = 256;
static_assert(kSortLimit % kRecordsPerChunk == 0, "the limit fills whole chunks");
// Working on the smaller part at once and putting the larger one aside keeps the stack at
// most log2(kSortLimit) = 20 ranges deep.
constexpr int kStackDepth = 32;
constexpr size_t kNameRoom = 12;
// With a name kept, the word that holds a record's place holds the name's length in its top
// four bits: places go up to 2^28, more entries than any directory holds.
constexpr uint32_t kPlaceBits = 28;
constexpr uint32_t kPlaceMask = (uint32_t{1} << kPlaceBits) - 1;

// Where each field lies in a kept record: the place first, then only the fields the order
// compares, packed.
struct Layout {
  size_t time = 0, size = 0, attr = 0, name = 0;
  size_t stride = sizeof(uint32_t);

  explicit Layout(unsigned fields) {
    auto take = [&](unsigned field, size_t& at, size_t bytes) {
      if (!(fields & field)) return;
      at = stride;
      stride += bytes;
    };
    take(kSortTime, time, sizeof(uint32_t));
    take(kSortSize, size, sizeof(int64_t));
    take(kSortAttr | kSortSize, attr, 1);
    take(kSortName, name, kNameRoom);
  }
};
constexpr size_t kMostStride = sizeof(uint32_t) * 2 + sizeof(int64_t) + 1 + kNameRoom;

template <typename T>
T Load(const unsigned char* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

template <typename T>
void Store(unsigned char* at, T value) {
  std::memcpy(at, &value, sizeof value);
}

}  // namespace

struct EntryList::Storage {
  explicit Storage(unsigned fields) : layout(fields) {}

  const Layout layout;
  const AllocationGate* gate = nullptr;
  std::vector<std::unique_ptr<unsigned char[]>> chunks;
  unsigned char pivot[kMostStride] = {};
  size_t count = 0;
  size_t limit = 0;
  size_t cursor = 0;
  int status = kSortDone;

  bool Allowed(size_t bytes) const { return !*gate || (*gate)(bytes); }
  unsigned char* At(size_t k) {
    return chunks[k / kRecordsPerChunk].get() + k % kRecordsPerChunk * layout.stride;
  }
  SortKey Key(const unsigned char* at) const {
    SortKey key;
    if (layout.time) key.time = Load<uint32_t>(at + layout.time);
    if (layout.size) key.size = Load<int64_t>(at + layout.size);
    if (layout.attr) key.attr = at[layout.attr];
    if (layout.name) {
      key.name = std::string_view(reinterpret_cast<const char*>(at + layout.name),
                                  Load<uint32_t>(at) >> kPlaceBits);
    }
    return key;
  }

  // Takes the chunk table; false when it cannot be had. The chunks themselves are taken as
  // the records arrive, so that a directory of a few entries does not pay for a million.
  bool TakeChunkTable(size_t maxRecords) {
    size_t chunkCount = (maxRecords + kRecordsPerChunk - 1) / kRecordsPerChunk;
    if (!Allowed(chunkCount * sizeof(void*))) return false;
    chunks.reserve(chunkCount);
    return true;
  }

  // Makes room for record number `count`; false when memory ran out.
  bool RoomForRecord() {
    if (count < chunks.size() * kRecordsPerChunk) return true;
    size_t bytes = kRecordsPerChunk * layout.stride;
    if (!Allowed(bytes)) return false;
    std::unique_ptr<unsigned char[]> chunk(new (std::nothrow) unsigned char[bytes]);
    if (!chunk) return false;
    chunks.push_back(std::move(chunk));
    return true;
  }

  void Exchange(size_t a, size_t b) {
    unsigned char held[kMostStride];
    std::memcpy(held, At(a), layout.stride);
    std::memcpy(At(a), At(b), layout.stride);
    std::memcpy(At(b), held, layout.stride);
  }
  void Quicksort(const SortLess& less, std::minstd_rand& random);
  void Partition(const SortLess& less, std::minstd_rand& random, int lo, int hi, int& i, int& j);
};

void EntryList::Storage::Partition(const SortLess& less, std::minstd_rand& random, int lo, int hi,
                                   int& i, int& j) {
  // The pivot is drawn from lo to hi - 1: never the last record of the range.
  std::uniform_int_distribution<int> draw(0, hi - lo - 1);
  std::memcpy(pivot, At(static_cast<size_t>(lo + draw(random))), layout.stride);
  const SortKey pivotKey = Key(pivot);
  i = lo;
  j = hi;
  do {
    // The bounds only matter for a comparison that is not a consistent order; they keep
    // every index inside the range whatever the caller's comparison does.
    while (i < hi && less(Key(At(static_cast<size_t>(i))), pivotKey)) ++i;
    while (j > lo && less(pivotKey, Key(At(static_cast<size_t>(j))))) --j;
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

bool EntryList::Send(const platform::FindRecord& record, uint32_t place) {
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
  const Layout& layout = s.layout;
  if (layout.name && place > kPlaceMask) {
    s.status = kSortTooMany;
    return false;
  }
  unsigned char* at = s.At(s.count);
  Store(at, place);
  if (layout.time) Store(at + layout.time, record.time);
  if (layout.size) Store(at + layout.size, record.size);
  if (layout.attr) at[layout.attr] = record.attr;
  if (layout.name) {
    size_t size = std::min(record.name.size(), kNameRoom);
    Store(at, static_cast<uint32_t>(place | size << kPlaceBits));
    std::memcpy(at + layout.name, record.name.data(), size);
  }
  ++s.count;
  return true;
}

bool EntryList::Get(uint32_t& place) {
  Storage& s = storage_;
  if (s.cursor >= s.limit) return false;
  place = Load<uint32_t>(s.At(s.cursor++));
  if (s.layout.name) place &= kPlaceMask;
  return true;
}

int SortEntries(size_t maxRecords, unsigned fields, const SortSender& sender,
                const SortLess& less, const SortReceiver& receiver, const AllocationGate& gate) {
  if (maxRecords == 0 || maxRecords > kSortLimit) maxRecords = kSortLimit;
  // Everything the sort takes lives in `storage` and goes with it, however the call ends:
  // a normal return, a failed allocation, or a stop key thrown out of the receiver.
  EntryList::Storage storage(fields);
  storage.gate = &gate;
  storage.limit = maxRecords - 1;
  EntryList list(storage);
  try {
    if (!storage.TakeChunkTable(maxRecords)) return kSortNoMemory;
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
int64_t SortSize(const SortKey& r) {
  return (r.attr & platform::kAttrDirectory) && r.size < 0 ? 0 : r.size;
}

// -1, 0 or 1 as a sorts before, with or after b by one key letter; 0 for unknown letters.
template <typename T>
int Order(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareKey(char key, const SortKey& x, const SortKey& y) {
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

SortKey KeyOf(const platform::FindRecord& record) {
  return {record.name, record.size, record.time, record.attr};
}

unsigned SortFieldsOf(const std::string& sortOrder) {
  unsigned fields = 0;
  for (char key : sortOrder) {
    if (key >= 'a' && key <= 'z') key = static_cast<char>(key - 32);
    if (key == 'N' || key == 'E') fields |= kSortName;
    if (key == 'S') fields |= kSortSize;
    if (key == 'D') fields |= kSortTime;
    if (key == 'A' || key == 'G') fields |= kSortAttr;
  }
  return fields;
}

bool EntryLess(const std::string& sortOrder, const SortKey& a, const SortKey& b) {
  for (size_t k = 0; k < sortOrder.size(); ++k) {
    const SortKey* x = &a;
    const SortKey* y = &b;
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
