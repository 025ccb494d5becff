/*
 * Checks the /O: comparison and the sort engine, mostly together: records are sent with their
 * index as the place, sorted on the fields the order needs, and looked up again by the places that
 * come back. The comparison tests use small hand-made lists, while the engine tests go for the
 * edges: the record limit, the packing of place and name length, failed allocations, an exception
 * out of the receiver and a comparison with no consistent order. Equal records have no promised
 * order, so the expected lists avoid ties and the larger tests accept them.
 */
#include "listing/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "util/run_exit.h"

namespace vls {
namespace {

using platform::FindRecord;

// The default attribute 0x20 is the DOS archive bit, which makes the entry a file; directories are
// given 0x10.
FindRecord Entry(const std::string& name, int64_t size = 0, uint32_t time = 0,
                 uint8_t attr = 0x20) {
  FindRecord r;
  r.name = name;
  r.size = size;
  r.time = time;
  r.attr = attr;
  return r;
}

// Packs a DOS date and time, with the date in the high half, so that later moments compare greater
// as plain integers. For 1991-05-01 10:00 the date is 11 << 9 | 5 << 5 | 1 = 5793 and the time is
// 10 << 11 = 20480. Years before 1980 do not fit.
uint32_t Stamp(int year, int month, int day, int hour, int minute, int seconds = 0) {
  uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  return date << 16 | static_cast<uint32_t>((hour << 11) | (minute << 5) | (seconds / 2));
}

// Runs the engine over `input` with the /O: keys `order`; `status` gets its result.
std::vector<FindRecord> Sorted(const std::vector<FindRecord>& input, const std::string& order,
                               int& status, size_t maxRecords = 1500) {
  std::vector<FindRecord> out;
  status = SortEntries(
      maxRecords, SortFieldsOf(order),
      [&](EntryList& list) {
        // The index serves as the place, since the engine gives back numbers and not records. A
        // false from Send ends the loop, as the engine has already noted the reason in its status.
        for (size_t k = 0; k < input.size(); ++k) {
          if (!list.Send(input[k], static_cast<uint32_t>(k))) return;
        }
      },
      [&](const SortKey& a, const SortKey& b) { return EntryLess(order, a, b); },
      [&](EntryList& list) {
        uint32_t place = 0;
        while (list.Get(place)) out.push_back(input.at(place));
      });
  // Stays empty when the sort fails, because the receiver is then not called.
  return out;
}

std::vector<std::string> Names(const std::vector<FindRecord>& records) {
  std::vector<std::string> names;
  for (const FindRecord& r : records) names.push_back(r.name);
  return names;
}

std::vector<std::string> SortedNames(const std::vector<FindRecord>& input,
                                     const std::string& order) {
  // No SortStatus is -1, so a status that was never set cannot pass for success.
  int status = -1;
  std::vector<FindRecord> out = Sorted(input, order, status);
  EXPECT_EQ(status, kSortDone);
  return Names(out);
}

TEST(EntryLessTest, EachKeyForwardAndReversed) {
  constexpr uint8_t kDir = 0x10;
  // The values differ under each single key tested, so no expected list depends on how the sort
  // leaves equal records. The times 9:59 and 10:00 on one day show that "D" looks below the date.
  // G does tie the three files, and N then settles them; in "-GN" the minus turns only G, so the
  // names still rise.
  std::vector<FindRecord> in = {
      Entry("B.TXT", 30, Stamp(1991, 5, 1, 10, 0), 0x20),
      Entry("A.ZIP", 10, Stamp(1992, 1, 1, 9, 0), 0x21),
      Entry("SUB", 0, Stamp(1990, 1, 1, 8, 0), kDir),
      Entry("C.DOC", 20, Stamp(1991, 5, 1, 9, 59), 0x22),
  };
  struct Case {
    const char* order;
    std::vector<std::string> names;
  } cases[] = {
      {"NE", {"A.ZIP", "B.TXT", "C.DOC", "SUB"}}, {"-NE", {"SUB", "C.DOC", "B.TXT", "A.ZIP"}},
      {"E", {"SUB", "C.DOC", "B.TXT", "A.ZIP"}},  {"-E", {"A.ZIP", "B.TXT", "C.DOC", "SUB"}},
      {"S", {"SUB", "A.ZIP", "C.DOC", "B.TXT"}},  {"-S", {"B.TXT", "C.DOC", "A.ZIP", "SUB"}},
      {"D", {"SUB", "C.DOC", "B.TXT", "A.ZIP"}},  {"-D", {"A.ZIP", "B.TXT", "C.DOC", "SUB"}},
      {"A", {"SUB", "B.TXT", "A.ZIP", "C.DOC"}},  {"-A", {"C.DOC", "A.ZIP", "B.TXT", "SUB"}},
      {"GN", {"SUB", "A.ZIP", "B.TXT", "C.DOC"}}, {"-GN", {"A.ZIP", "B.TXT", "C.DOC", "SUB"}},
      {"ne", {"A.ZIP", "B.TXT", "C.DOC", "SUB"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SortedNames(in, c.order), c.names) << c.order;
}

TEST(EntryLessTest, NameAndExtensionParts) {
  // "." and ".." have no extension; a name compares as a prefix before a longer one.
  std::vector<FindRecord> in = {Entry("AB.C"), Entry(".."), Entry("A.Z"),
                                Entry("."),    Entry("A"),  Entry("A.B")};
  // N sees "A" in all of A, A.B and A.Z, so E decides among them: empty, then B, then Z. The dot
  // in "." and ".." is the first character and does not split the name.
  EXPECT_EQ(SortedNames(in, "NE"),
            (std::vector<std::string>{".", "..", "A", "A.B", "A.Z", "AB.C"}));
  // E compares the empty extension of ZZ with "B", and empty sorts first although the name is
  // later.
  EXPECT_TRUE(EntryLess("E", Entry("ZZ"), Entry("A.B")));
  // Bytes above 0x7F sort after the letters, as unsigned bytes do.
  EXPECT_TRUE(EntryLess("N", Entry("Z"), Entry("\x80")));
}

TEST(EntryLessTest, SecondKeysAndIgnoredCharacters) {
  std::vector<FindRecord> in = {Entry("A.TXT", 5), Entry("B.TXT", 9), Entry("C.BAT", 1),
                                Entry("D.BAT", 7)};
  // The minus reaches only the key after it: extensions rise, BAT before TXT, while sizes fall
  // within each, 7 before 1 and 9 before 5.
  EXPECT_EQ(SortedNames(in, "E-S"), (std::vector<std::string>{"D.BAT", "C.BAT", "B.TXT", "A.TXT"}));
  // A trailing "-" reverses nothing and is itself no key.
  EXPECT_FALSE(EntryLess("-", Entry("A"), Entry("B")));
  EXPECT_TRUE(EntryLess("N-", Entry("A"), Entry("B")));
  EXPECT_FALSE(EntryLess("", Entry("A"), Entry("B")));
  // An unknown letter compares as equal, so the decision passes on to N.
  EXPECT_TRUE(EntryLess("XN", Entry("A"), Entry("B")));
}

TEST(EntryLessTest, DatesIgnoreSecondsAndDirectoriesSortAsSizeZero) {
  FindRecord early = Entry("A", 0, Stamp(1991, 1, 1, 12, 0, 2));
  FindRecord late = Entry("B", 0, Stamp(1991, 1, 1, 12, 0, 58));
  // Seconds 2 and 58 are stored as 1 and 29 in the low five bits, which the comparison shifts
  // away. False in both directions means the two times count as equal.
  EXPECT_FALSE(EntryLess("D", early, late));
  EXPECT_FALSE(EntryLess("D", late, early));
  EXPECT_TRUE(EntryLess("D", early, Entry("C", 0, Stamp(1991, 1, 1, 12, 1))));
  // A directory already marked -1 still sorts among the empty files, not before them.
  FindRecord dir = Entry("SUB", -1, 0, 0x10);
  FindRecord empty = Entry("E", 0);
  // Compared as it stands, -1 would come before 0 and make this true.
  EXPECT_FALSE(EntryLess("S", dir, empty));
  EXPECT_FALSE(EntryLess("S", empty, dir));
  // Both sizes are above 4294967295, so they need the 64-bit size field.
  EXPECT_TRUE(EntryLess("S", Entry("BIG", 5000000000), Entry("BIGGER", 6000000000)));
}

// A fixed seed gives repeatable input. The running number in each name keeps the names distinct,
// so a lost or doubled record shows up when the names are compared, and every fifth entry is a
// directory.
std::vector<FindRecord> RandomEntries(size_t n, unsigned start) {
  std::mt19937 random(start);
  std::vector<FindRecord> in;
  for (size_t k = 0; k < n; ++k) {
    // Few distinct sizes, so that many records compare equal.
    in.push_back(Entry("F" + std::to_string(k) + ".X" + std::to_string(random() % 7),
                       static_cast<int64_t>(random() % 13), static_cast<uint32_t>(random()),
                       k % 5 == 0 ? 0x10 : 0x20));
  }
  return in;
}

TEST(SortEntriesTest, SortsUpToTheLimitAndRefusesOneMore) {
  std::vector<FindRecord> in = RandomEntries(1500, 7);
  for (const char* order : {"S", "-D", "E-S", "NE", "G-N", "AD"}) {
    int status = -1;
    std::vector<FindRecord> out = Sorted(in, order, status);
    ASSERT_EQ(status, kSortDone);
    ASSERT_EQ(out.size(), in.size());
    // Accepts any order among equal records, since it fails only where a record sorts before its
    // predecessor.
    EXPECT_TRUE(std::is_sorted(out.begin(), out.end(), [&](auto& a, auto& b) {
      return EntryLess(order, a, b);
    })) << order;
    // Being in order does not prove that nothing was lost or copied twice, so the two sets of
    // names are compared as well.
    std::vector<std::string> before = Names(in), after = Names(out);
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(before, after) << "every record comes back exactly once";
  }
  // This is record 1501 against the default maximum of 1500. Send refuses it, and the records
  // already taken are not handed out either.
  in.push_back(Entry("ONEMORE"));
  int status = -1;
  EXPECT_TRUE(Sorted(in, "S", status).empty());
  EXPECT_EQ(status, kSortTooMany);
}

TEST(SortEntriesTest, TheEngineHoldsItsLimitAndSaysSo) {
  // The listing's own call: no maximum of its own, so the engine's limit applies.
  auto run = [](size_t records, size_t& received) {
    received = 0;
    // Scatters the sizes without repeats: 7919 is odd and the limit is a power of two, so each k
    // below the limit gets its own size. For example, k = 133 gives 1053227 - 1048576 = 4651. The
    // receiver can work out a record's size from its place alone, so no list of a million records
    // is needed.
    auto sizeOf = [&](size_t k) { return static_cast<int64_t>((k * 7919) % records); };
    return SortEntries(
        kSortLimit, kSortSize,
        [&](EntryList& list) {
          // One record is reused, as Send copies the fields it keeps. The shared name does not
          // matter, because only kSortSize is asked for.
          FindRecord r = Entry("SAME.TXT");
          for (size_t k = 0; k < records; ++k) {
            r.size = sizeOf(k);
            if (!list.Send(r, static_cast<uint32_t>(k))) return;
          }
        },
        [](const SortKey& a, const SortKey& b) { return a.size < b.size; },
        [&](EntryList& list) {
          uint32_t place = 0;
          int64_t last = -1;
          while (list.Get(place)) {
            // Leaving early keeps `received` below the limit, which the check after the run
            // reports.
            if (sizeOf(place) < last) return;
            last = sizeOf(place);
            ++received;
          }
        });
  };
  size_t received = 0;
  EXPECT_EQ(run(kSortLimit, received), kSortDone);
  EXPECT_EQ(received, kSortLimit) << "all of them, in order";
  EXPECT_EQ(run(kSortLimit + 1, received), kSortTooMany);
  EXPECT_EQ(received, 0u);
  EXPECT_EQ(kSortLimit, 1048576u);
  EXPECT_EQ(TooManyToSortText(), "Too many files to sort; tops out at 1048576 - sorry!");
}

TEST(SortEntriesTest, PlacesComeBackWholeBesideTheNames) {
  // A name kept beside its place shares the place's word: high places come back whole, and
  // one past what the word holds is refused.
  std::vector<uint32_t> places = {(1u << 28) - 1, 0, 123456789, 1u << 27};
  std::vector<std::string> names = {"ZZZZZZZZ.ZZZ", "A", "MIDDLE.TXT", "B.C"};
  std::vector<uint32_t> out;
  auto run = [&](const std::vector<uint32_t>& in) {
    out.clear();
    return SortEntries(
        100, kSortName,
        [&](EntryList& list) {
          for (size_t k = 0; k < in.size(); ++k) {
            if (!list.Send(Entry(names[k % names.size()]), in[k])) return;
          }
        },
        [](const SortKey& a, const SortKey& b) { return EntryLess("N", a, b); },
        [&](EntryList& list) {
          uint32_t place = 0;
          while (list.Get(place)) out.push_back(place);
        });
  };
  EXPECT_EQ(run(places), kSortDone);
  // The places follow the order of their names: A, B.C, MIDDLE.TXT, ZZZZZZZZ.ZZZ.
  EXPECT_EQ(out, (std::vector<uint32_t>{0, 1u << 27, 123456789, (1u << 28) - 1}));
  // The list has room for 100, so this refusal comes from the place and not from the count, though
  // both report the same status.
  EXPECT_EQ(run({1u << 28}), kSortTooMany);
}

TEST(SortEntriesTest, SmallAndLargeCounts) {
  int status = -1;
  // With nothing sent the quicksort is skipped and the receiver still runs, but its first Get
  // returns false.
  EXPECT_TRUE(Sorted({}, "N", status).empty());
  EXPECT_EQ(status, kSortDone);
  EXPECT_EQ(Names(Sorted({Entry("ONE")}, "N", status)), std::vector<std::string>{"ONE"});
  // Already ordered, reversed and all-equal inputs, past one page of slots.
  std::vector<FindRecord> rising, equal;
  for (int k = 0; k < 9000; ++k) {
    rising.push_back(Entry("F", k));
    equal.push_back(Entry("F", 1));
  }
  std::vector<FindRecord> falling(rising.rbegin(), rising.rend());
  for (auto* in : {&rising, &falling, &equal}) {
    // A maximum of 0 selects the engine's own limit; the default of 1500 would refuse 9000
    // records. In the all-equal list both scans stop at every record, so a range splits near its
    // middle instead of shrinking by one.
    std::vector<FindRecord> out = Sorted(*in, "S", status, 0);
    ASSERT_EQ(status, kSortDone);
    ASSERT_EQ(out.size(), in->size());
    EXPECT_TRUE(
        std::is_sorted(out.begin(), out.end(), [](auto& a, auto& b) { return a.size < b.size; }));
  }
}

TEST(SortEntriesTest, MemoryFailuresReportStatusOneAndCallNoReceiver) {
  // The gate is asked first for the chunk table and then for one chunk per 256 records. The 600
  // names need three chunks, so failing call 0, 1, 2 or 3 covers each request, after 0, 0, 256 and
  // 512 records sent.
  for (size_t failAt : {0u, 1u, 2u, 3u}) {
    size_t calls = 0;
    bool received = false;
    size_t sent = 0;
    int status = SortEntries(
        1500, kSortName,
        [&](EntryList& list) {
          for (int k = 0; k < 600; ++k) {
            if (!list.Send(Entry("F" + std::to_string(k)), static_cast<uint32_t>(k))) return;
            ++sent;
          }
        },
        [](const SortKey& a, const SortKey& b) { return EntryLess("N", a, b); },
        [&](EntryList&) { received = true; }, [&](size_t) { return calls++ != failAt; });
    EXPECT_EQ(status, kSortNoMemory) << failAt;
    EXPECT_FALSE(received) << failAt;
    EXPECT_LT(sent, 600u) << failAt;
  }
}

TEST(SortEntriesTest, AStopThrownByTheReceiverLeavesNothingBehind) {
  // Under AddressSanitizer a leaked page or record copy fails this test.
  std::vector<FindRecord> in = RandomEntries(1000, 3);
  EXPECT_THROW(SortEntries(
                   1500, kSortName,
                   [&](EntryList& list) {
                     // All places are 0, since this test never looks a record up.
                     for (const FindRecord& r : in) list.Send(r, 0);
                   },
                   [](const SortKey& a, const SortKey& b) { return EntryLess("N", a, b); },
                   [](EntryList& list) {
                     uint32_t place = 0;
                     list.Get(place);
                     // SortEntries catches only std::bad_alloc, so RunExit passes through it, and
                     // unwinding frees the chunks on the way out.
                     throw RunExit{{}, 0};
                   }),
               RunExit);
}

TEST(SortEntriesTest, AnInconsistentComparisonStaysInsideTheList) {
  std::vector<FindRecord> in = RandomEntries(500, 11);
  std::mt19937 coin(5);
  std::vector<int> seen(in.size());
  // Asking for all four fields gives the widest record, 4 + 4 + 8 + 1 + 12 = 29 bytes, which fills
  // the pivot and exchange buffers completely.
  int status = SortEntries(
      1500, kSortName | kSortSize | kSortTime | kSortAttr,
      [&](EntryList& list) {
        for (size_t k = 0; k < in.size(); ++k) list.Send(in[k], static_cast<uint32_t>(k));
      },
      [&](const SortKey&, const SortKey&) { return coin() % 2 == 0; },
      [&](EntryList& list) {
        uint32_t place = 0;
        while (list.Get(place)) ++seen.at(place);
      });
  EXPECT_EQ(status, kSortDone);
  // Records are moved only by exchanging two of them, so each place must turn up exactly once even
  // though the order means nothing.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(in.size()))
      << "each record once, whatever the comparison says";
}

}  // namespace
}  // namespace vls
