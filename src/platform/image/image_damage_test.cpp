// Every small image fixture, truncated and corrupted, through everything a listing does with
// an image drive (fuzz/image_walk.h): each run must end cleanly.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "fixtures/images/image_fixture.h"
#include "fuzz/image_walk.h"

namespace vls::platform {
namespace {

const char* const kImages[] = {"floppy",  "names",    "chains",   "straddle", "mbr", "cut",
                               "small32", "fatwidth", "fat12max", "fat16min", "bomb"};

TEST(ImageDamage, TruncatedImages) {
  for (const char* name : kImages) {
    std::vector<uint8_t> image = vls::testing::ImageFixtureBytes(name);
    ASSERT_FALSE(image.empty()) << name;
    for (size_t cut : {0, 1, 100, 511, 512, 513, 1024, 2048, 3000, 4096, 6144, 7000, 12288}) {
      if (cut > image.size()) continue;
      EXPECT_TRUE(vls_fuzz::WalkImage(image.data(), cut)) << name << " cut at " << cut;
    }
  }
}

TEST(ImageDamage, CorruptedBootSectorsFatsAndDirectories) {
  std::mt19937 random(20240611);
  for (const char* name : kImages) {
    const std::vector<uint8_t> good = vls::testing::ImageFixtureBytes(name);
    // Damage lands where the structures are: the boot sector, the FAT, the first directories.
    size_t span = std::min<size_t>(good.size(), 40000);
    for (int round = 0; round < 60; ++round) {
      std::vector<uint8_t> image = good;
      for (int i = 0; i < 1 + round % 8; ++i) {
        image[random() % span] = static_cast<uint8_t>(random());
      }
      ASSERT_TRUE(vls_fuzz::WalkImage(image.data(), image.size())) << name << " round " << round;
    }
  }
}

// A 1.44 MB diskette whose whole data area is one directory bomb: a chain through all 2847
// clusters, every entry of it a subdirectory that starts at another cluster of the chain.
std::vector<uint8_t> FloppyBomb() {
  constexpr size_t kSector = 512, kClusters = 2847, kFirstData = 33, kRoot = 19;
  std::vector<uint8_t> image(2880 * kSector);
  const uint8_t boot[] = {0xEB, 0x3C, 0x90, 'V',  'L',  'S',  'T',  'E',  'S',  'T',  ' ',  0x00,
                          0x02, 0x01, 0x01, 0x00, 0x02, 0xE0, 0x00, 0x40, 0x0B, 0xF0, 0x09, 0x00};
  std::copy(std::begin(boot), std::end(boot), image.begin());
  auto set = [&](uint32_t cluster, uint32_t value) {
    for (size_t fat : {kSector, 10 * kSector}) {
      size_t at = fat + cluster + cluster / 2;
      uint16_t pair = static_cast<uint16_t>(image[at] | image[at + 1] << 8);
      pair = cluster & 1 ? static_cast<uint16_t>((pair & 0x000F) | value << 4)
                         : static_cast<uint16_t>((pair & 0xF000) | value);
      image[at] = static_cast<uint8_t>(pair);
      image[at + 1] = static_cast<uint8_t>(pair >> 8);
    }
  };
  auto put = [&](size_t at, const std::string& name, uint32_t cluster) {
    std::string padded = (name + "           ").substr(0, 11);
    std::copy(padded.begin(), padded.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
    image[at + 11] = 0x10;
    image[at + 26] = static_cast<uint8_t>(cluster);
    image[at + 27] = static_cast<uint8_t>(cluster >> 8);
  };
  set(0, 0xFF0);
  set(1, 0xFFF);
  for (uint32_t k = 0; k < kClusters; ++k) {
    set(2 + k, k + 1 < kClusters ? 3 + k : 0xFFF);
    for (uint32_t j = 0; j < 16; ++j) {
      char name[12];
      std::snprintf(name, sizeof name, "D%04u%02u", k, j);
      put((kFirstData + k) * kSector + 32 * j, name, 2 + (16 * k + j) % kClusters);
    }
  }
  put(kRoot * kSector, "BOMB", 2);
  return image;
}

// A file in memory that counts the reads asked of it.
class CountingFile : public MemoryFile {
 public:
  CountingFile(const std::vector<uint8_t>& bytes, size_t& reads)
      : MemoryFile(bytes.data(), bytes.size()), reads_(reads) {}
  int64_t ReadAt(int64_t offset, void* buffer, size_t length) override {
    ++reads_;
    return MemoryFile::ReadAt(offset, buffer, length);
  }

 private:
  size_t& reads_;
};

// The lines of an /S listing of `image` (with /E when `erased`) and the reads of the image.
std::pair<uint64_t, size_t> TreeRun(const std::vector<uint8_t>& image, bool erased) {
  size_t reads = 0;
  std::unique_ptr<Dos> dos = OpenImageDrive('A', std::make_unique<CountingFile>(image, reads));
  if (!dos) return {0, 0};
  uint64_t lines = vls_fuzz::TreeLines(*dos, UINT64_MAX, erased).Count();
  return {lines, reads};
}

TEST(ImageDamage, ADirectoryBombOfAWholeDisketteIsListedOnce) {
  std::vector<uint8_t> image = FloppyBomb();
  // Every entry of the chain once (45,552 of them) and every directory it starts once:
  // where each subdirectory reached the rest of the chain, 65 million lines.
  auto [lines, reads] = TreeRun(image, false);
  EXPECT_LE(lines, vls_fuzz::MostTreeLines(image.data(), image.size()));
  EXPECT_LE(lines, 100000u);
  EXPECT_GE(lines, 45552u);
  // The FAT, the root and each cluster of the chain once, and a few reads besides.
  EXPECT_LE(reads, 2847u + 16);
  auto [erasedLines, erasedReads] = TreeRun(image, true);
  EXPECT_EQ(erasedLines, lines) << "nothing erased on it";
  EXPECT_LE(erasedReads, 3 * reads);
}

TEST(ImageDamage, TheErasedSearchReadsTheDiskAFewTimesAtMost) {
  for (const char* name : kImages) {
    std::vector<uint8_t> image = vls::testing::ImageFixtureBytes(name);
    auto [lines, reads] = TreeRun(image, false);
    auto [erasedLines, erasedReads] = TreeRun(image, true);
    EXPECT_GE(erasedLines, lines) << name;
    EXPECT_LE(erasedReads, 3 * reads) << name << ": " << reads << " reads without /E";
  }
}

}  // namespace
}  // namespace vls::platform
