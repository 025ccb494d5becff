#pragma once
// The in-memory sort engine behind /O: records come in from a sender, are sorted with a
// quicksort that keeps an explicit stack and picks a random pivot, and go out in order to a
// receiver, as the numbers the sender has them back by. The engine owns every byte of its list for the one call and gives all of it back
// on every path, failures included.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dos.h"

namespace vls {

// The most records one sort holds: far more than any directory a user lists, so that no listing of a real directory is refused for its size.
constexpr size_t kSortLimit = 1048576;

// The line a listing writes when its directory has more entries than the sort holds.
std::string TooManyToSortText();

enum SortStatus : int {
  kSortDone = 0,
  kSortNoMemory = 1,  // a page or a record copy could not be had
  kSortTooMany = 2,   // more records than the caller's maximum
};

// What the /O: keys compare in a record. The name views bytes that the record or the sort
// holds, for as long as the comparison runs.
struct SortKey {
  std::string_view name;
  int64_t size = 0;
  uint32_t time = 0;
  uint8_t attr = 0;
};
SortKey KeyOf(const platform::FindRecord& record);

// The parts of a record that an order compares: the sort keeps only those of each record.
enum SortField : unsigned {
  kSortName = 1,  // N and E
  kSortSize = 2,  // S, which also looks at the directory bit
  kSortTime = 4,  // D
  kSortAttr = 8,  // A, G and S
};
unsigned SortFieldsOf(const std::string& sortOrder);

// The storage of one sort: for each record the fields it is sorted by and the number its
// sender has it back by, in chunks of a few hundred, moved while sorting.
class EntryList;

// Called once by the engine; hands every record to list.Send and stops when it says false.
using SortSender = std::function<void(EntryList& list)>;
// Called once after a successful sort; takes the records' numbers back with list.Get.
using SortReceiver = std::function<void(EntryList& list)>;
// True when the first key sorts before the second.
using SortLess = std::function<bool(const SortKey&, const SortKey&)>;
// Consulted before every allocation the engine makes; false makes that allocation fail (so
// that tests can show the memory-failure path).
using AllocationGate = std::function<bool(size_t bytes)>;

// Sorts at most `maxRecords` records (0, or anything above kSortLimit, means kSortLimit)
// from `sender` by `less`, which sees the `fields` (SortField bits) of each, and hands them
// to `receiver`; returns a SortStatus. On status 1 or 2 the receiver is not called.
int SortEntries(size_t maxRecords, unsigned fields, const SortSender& sender,
                const SortLess& less, const SortReceiver& receiver,
                const AllocationGate& gate = nullptr);

class EntryList {
 public:
  // Keeps the sorted fields of `record` (a name of at most 12 characters) with `place`, the
  // number the sender has the whole record back by (below 2^28 where names are sorted);
  // false when the list is full or the place too high (status 2) or memory ran out (status
  // 1), and the sender must stop.
  bool Send(const platform::FindRecord& record, uint32_t place);
  // The place of the next record in sorted order; false when all were given back.
  bool Get(uint32_t& place);

 private:
  friend int SortEntries(size_t, unsigned, const SortSender&, const SortLess&,
                         const SortReceiver&, const AllocationGate&);
  struct Storage;
  explicit EntryList(Storage& storage) : storage_(storage) {}
  Storage& storage_;
};

// The order of the /O: key text `sortOrder` (letters N, E, S, D, A, G; "-" reverses the next
// key): true when `a` sorts before `b`.
bool EntryLess(const std::string& sortOrder, const SortKey& a, const SortKey& b);
inline bool EntryLess(const std::string& sortOrder, const platform::FindRecord& a,
                      const platform::FindRecord& b) {
  return EntryLess(sortOrder, KeyOf(a), KeyOf(b));
}

}  // namespace vls
