// Every small image fixture, truncated and corrupted, through everything a listing does with
// an image drive (fuzz/image_walk.h): each run must end cleanly.
#include <gtest/gtest.h>

#include <random>

#include "fixtures/images/image_fixture.h"
#include "fuzz/image_walk.h"

namespace vls::platform {
namespace {

const char* const kImages[] = {"floppy", "names",   "chains",   "straddle", "mbr",
                               "cut",    "small32", "fatwidth", "fat12max", "fat16min"};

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

}  // namespace
}  // namespace vls::platform
