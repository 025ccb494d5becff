#include "platform/image/sector_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace vls::platform {
namespace {

// A disk of 4-byte sectors, sector n filled with the byte n; it counts the reads it is asked
// for and fails the sectors in `bad`.
struct Disk {
  std::vector<std::pair<uint64_t, uint64_t>> reads;  // first sector and count of each
  std::set<uint64_t> bad;
  SectorCache::Reader reader() {
    return [this](uint64_t first, uint64_t count, void* buffer) {
      reads.emplace_back(first, count);
      for (uint64_t s = first; s < first + count; ++s) {
        if (bad.count(s)) return false;
        std::memset(static_cast<uint8_t*>(buffer) + (s - first) * 4, static_cast<int>(s), 4);
      }
      return true;
    };
  }
};

std::vector<uint8_t> Sectors(std::initializer_list<int> numbers) {
  std::vector<uint8_t> bytes;
  for (int n : numbers) bytes.insert(bytes.end(), 4, static_cast<uint8_t>(n));
  return bytes;
}

TEST(SectorCache, ReadsEachSectorOnceAndOnlyTheMissingRuns) {
  Disk disk;
  SectorCache cache(4, 4 * 64);
  std::vector<uint8_t> buffer(4 * 8);
  ASSERT_TRUE(cache.Read(3, 1, buffer.data(), disk.reader()));
  ASSERT_TRUE(cache.Read(6, 2, buffer.data(), disk.reader()));
  // Sectors 3, 6 and 7 are kept: of 2 to 8 only 2, 4 to 5 and 8 are read, each run in one go.
  ASSERT_TRUE(cache.Read(2, 7, buffer.data(), disk.reader()));
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 28),
            Sectors({2, 3, 4, 5, 6, 7, 8}));
  using Reads = std::vector<std::pair<uint64_t, uint64_t>>;
  EXPECT_EQ(disk.reads, (Reads{{3, 1}, {6, 2}, {2, 1}, {4, 2}, {8, 1}}));
  disk.reads.clear();
  ASSERT_TRUE(cache.Read(2, 7, buffer.data(), disk.reader()));
  EXPECT_TRUE(disk.reads.empty()) << "all of them kept";
}

TEST(SectorCache, FailedReadsAreNotKeptAndMemoryIsBounded) {
  Disk disk;
  disk.bad = {5};
  SectorCache cache(4, 4 * 8);
  std::vector<uint8_t> buffer(4 * 2);
  EXPECT_FALSE(cache.Read(5, 1, buffer.data(), disk.reader()));
  EXPECT_FALSE(cache.Read(5, 1, buffer.data(), disk.reader()));
  EXPECT_EQ(disk.reads.size(), 2u) << "a failed read is tried again";
  for (uint64_t s = 10; s < 30; ++s) ASSERT_TRUE(cache.Read(s, 1, buffer.data(), disk.reader()));
  EXPECT_EQ(cache.sectorsKept(), 8u);
  // The sectors used longest ago went first.
  disk.reads.clear();
  ASSERT_TRUE(cache.Read(29, 1, buffer.data(), disk.reader()));
  ASSERT_TRUE(cache.Read(10, 1, buffer.data(), disk.reader()));
  EXPECT_EQ(disk.reads.size(), 1u);
  // A read of more than a quarter of what is kept goes past it.
  std::vector<uint8_t> large(4 * 3);
  disk.reads.clear();
  ASSERT_TRUE(cache.Read(22, 3, large.data(), disk.reader()));
  EXPECT_EQ(large, Sectors({22, 23, 24}));
  EXPECT_EQ(disk.reads.size(), 1u);
}

TEST(SectorCache, MissingSectorsComeWithTheRestOfTheirGroup) {
  Disk disk;
  disk.bad = {13};
  SectorCache cache(4, 4 * 64, 4);
  std::vector<uint8_t> buffer(4 * 2);
  ASSERT_TRUE(cache.Read(5, 1, buffer.data(), disk.reader()));
  ASSERT_TRUE(cache.Read(6, 2, buffer.data(), disk.reader()));
  ASSERT_TRUE(cache.Read(4, 1, buffer.data(), disk.reader()));
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 4), Sectors({4}));
  // A group the disk cannot give whole (a damaged sector, its end) is read as asked.
  ASSERT_TRUE(cache.Read(14, 1, buffer.data(), disk.reader()));
  EXPECT_FALSE(cache.Read(13, 1, buffer.data(), disk.reader()));
  using Reads = std::vector<std::pair<uint64_t, uint64_t>>;
  EXPECT_EQ(disk.reads, (Reads{{4, 4}, {12, 4}, {14, 1}, {12, 4}, {13, 1}}));
}

}  // namespace
}  // namespace vls::platform
