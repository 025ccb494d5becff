#pragma once
// The in-memory sort engine behind /O: records come in from a sender, are sorted with a
// quicksort that keeps an explicit stack and picks a random pivot, and go out in order to a
// receiver. The engine owns every byte of its list for the one call and gives all of it back
// on every path, failures included.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/dos.h"

namespace vls {

// The most records one sort holds: 256 pages of 4096 slots, far more than any directory a
// user lists, so that no listing of a real directory is refused for its size.
constexpr size_t kSortLimit = 1048576;

// The line a listing writes when its directory has more entries than the sort holds.
std::string TooManyToSortText();

enum SortStatus : int {
  kSortDone = 0,
  kSortNoMemory = 1,  // a page or a record copy could not be had
  kSortTooMany = 2,   // more records than the caller's maximum
};

// The storage of one sort: 4-byte slots in pages of 4096, each slot naming one record copy.
// Only slots move while sorting, never the records.
class EntryList;

// Called once by the engine; hands every record to list.Send and stops when it says false.
using SortSender = std::function<void(EntryList& list)>;
// Called once after a successful sort; takes the records back with list.Get.
using SortReceiver = std::function<void(EntryList& list)>;
// True when the first record sorts before the second.
using SortLess = std::function<bool(const platform::FindRecord&, const platform::FindRecord&)>;
// Consulted before every allocation the engine makes; false makes that allocation fail (so
// that tests can show the memory-failure path).
using AllocationGate = std::function<bool(size_t bytes)>;

// Sorts at most `maxRecords` records (0, or anything above kSortLimit, means kSortLimit)
// from `sender` by `less` and hands them to `receiver`; returns a SortStatus. On status 1 or
// 2 the receiver is not called.
int SortEntries(size_t maxRecords, const SortSender& sender, const SortLess& less,
                const SortReceiver& receiver, const AllocationGate& gate = nullptr);

class EntryList {
 public:
  // Copies `record` into the list; false when the list is full (status 2) or memory ran out
  // (status 1), and the sender must stop.
  bool Send(const platform::FindRecord& record);
  // Copies the next record in sorted order into `record`; false when all were given back.
  bool Get(platform::FindRecord& record);

 private:
  friend int SortEntries(size_t, const SortSender&, const SortLess&, const SortReceiver&,
                         const AllocationGate&);
  struct Storage;
  explicit EntryList(Storage& storage) : storage_(storage) {}
  Storage& storage_;
};

// The order of the /O: key text `sortOrder` (letters N, E, S, D, A, G; "-" reverses the next
// key): true when `a` sorts before `b`.
bool EntryLess(const std::string& sortOrder, const platform::FindRecord& a,
               const platform::FindRecord& b);

}  // namespace vls
