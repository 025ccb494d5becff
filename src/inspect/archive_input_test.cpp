#include "inspect/archive_input.h"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>

namespace vls::inspect {
namespace {

// Reads through the window must give exactly what the file holds, wherever they fall: inside
// the window, across its end, larger than it, at and past the end of the file.
TEST(ArchiveInput, ReadsMatchTheFileEverywhere) {
  std::vector<uint8_t> bytes(ArchiveInput::kWindowSize * 3 + 123);
  std::iota(bytes.begin(), bytes.end(), 0);
  platform::MemoryFile file(bytes);
  ArchiveInput input(file);
  const int64_t size = static_cast<int64_t>(bytes.size());
  struct Case {
    int64_t offset;
    size_t length;
  } cases[] = {{0, 30},
               {10, 46},
               {ArchiveInput::kWindowSize - 10, 30},
               {5, ArchiveInput::kWindowSize * 2},
               {size - 7, 30},
               {size, 4},
               {size + 100, 4},
               {-1, 4},
               {3, 0},
               // A hop far from the window, then reads that walk on from it.
               {ArchiveInput::kWindowSize * 2, 30},
               {ArchiveInput::kWindowSize * 2 + 600, 100},
               {ArchiveInput::kWindowSize * 2 + 700, 2000},
               {ArchiveInput::kWindowSize * 2 + 2600, 40}};
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    size_t n = input.ReadAt(c.offset, out, c.length);
    int64_t available = c.offset < 0 || c.offset >= size ? 0 : size - c.offset;
    ASSERT_EQ(static_cast<int64_t>(n), std::min<int64_t>(available, c.length)) << c.offset;
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(out[i], bytes[c.offset + i]);
  }
}

TEST(ArchiveInput, FailedReadIsAnErrorNotAnEnd) {
  class Broken : public platform::File {
   public:
    int64_t Size() const override { return 100; }
    int64_t ReadAt(int64_t, void*, size_t) override { return -1; }
  } broken;
  ArchiveInput input(broken);
  uint8_t b[4];
  EXPECT_THROW(input.ReadAt(0, b, 4), ArchiveReadError);
}

TEST(ArchiveInput, AdvanceStopsAtTheLargestPosition) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  EXPECT_EQ(Advance(10, 5), 15);
  EXPECT_EQ(Advance(kMax - 1, 5), kMax);
  EXPECT_EQ(Advance(0, std::numeric_limits<uint64_t>::max()), kMax);
}

}  // namespace
}  // namespace vls::inspect
