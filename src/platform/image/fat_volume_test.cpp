#include "platform/image/fat_volume.h"

#include <gtest/gtest.h>

#include "fixtures/images/image_fixture.h"

namespace vls::platform {
namespace {

using vls::testing::ImageFixtureBytes;

std::unique_ptr<FatVolume> OpenBytes(std::vector<uint8_t> bytes) {
  return FatVolume::Open(std::make_unique<MemoryFile>(std::move(bytes)));
}

std::unique_ptr<FatVolume> OpenFixture(const std::string& name) {
  return OpenBytes(ImageFixtureBytes(name));
}

// Sets a 12-bit entry in both FATs of a 360 KB diskette image (FATs at sectors 1 and 3).
void SetFat12(std::vector<uint8_t>& image, uint32_t cluster, uint16_t value) {
  for (size_t base : {512u, 1536u}) {
    size_t at = base + cluster + cluster / 2;
    uint16_t pair = static_cast<uint16_t>(image[at] | image[at + 1] << 8);
    pair = cluster & 1 ? static_cast<uint16_t>((pair & 0x000F) | value << 4)
                       : static_cast<uint16_t>((pair & 0xF000) | value);
    image[at] = static_cast<uint8_t>(pair);
    image[at + 1] = static_cast<uint8_t>(pair >> 8);
  }
}

uint64_t ChainClusters(const std::vector<ClusterRun>& runs) {
  uint64_t n = 0;
  for (const ClusterRun& run : runs) n += run.count;
  return n;
}

struct LayoutCase {
  const char* image;
  uint32_t bytesPerSector, sectorsPerCluster, reserved, fats, sectorsPerFat, rootFirst, firstData,
      dataClusters;
  int fatBits;
};

TEST(FatVolume, LayoutFromTheBootSector) {
  const LayoutCase cases[] = {
      // A 360 KB diskette: 2 FATs of 2 sectors after 1 reserved, 7 root sectors from 5.
      {"floppy", 512, 2, 1, 2, 2, 5, 12, 354, 12},
      {"fat16", 512, 4, 4, 2, 32, 68, 100, 8167, 16},
      {"fat32", 512, 1, 32, 2, 523, 1078, 1078, 66922, 32},
      // DOS's rule: 4086 clusters are FAT12, 4087 FAT16.
      {"fat12max", 512, 1, 1, 2, 12, 25, 57, 4086, 12},
      {"fat16min", 512, 1, 1, 2, 16, 33, 65, 4087, 16},
      // The first FAT partition of the MBR, a 1.44 MB diskette's layout.
      {"mbr", 512, 1, 1, 2, 9, 19, 33, 2847, 12},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.image);
    std::unique_ptr<FatVolume> volume = OpenFixture(c.image);
    ASSERT_TRUE(volume);
    const FatLayout& l = volume->layout();
    EXPECT_EQ(l.bytesPerSector, c.bytesPerSector);
    EXPECT_EQ(l.sectorsPerCluster, c.sectorsPerCluster);
    EXPECT_EQ(l.reservedSectors, c.reserved);
    EXPECT_EQ(l.fatCount, c.fats);
    EXPECT_EQ(l.sectorsPerFat, c.sectorsPerFat);
    if (c.fatBits != 32) {
      EXPECT_EQ(l.rootFirstSector, c.rootFirst);
    }
    EXPECT_EQ(l.firstDataSector, c.firstData);
    EXPECT_EQ(l.dataClusters, c.dataClusters);
    EXPECT_EQ(l.fatBits, c.fatBits);
  }
}

TEST(FatVolume, SerialNumberFollowsTheExtendedSignature) {
  std::vector<uint8_t> image = ImageFixtureBytes("floppy");
  EXPECT_TRUE(OpenBytes(image)->layout().hasSerial);
  EXPECT_EQ(OpenBytes(image)->layout().serial, 0x1234ABCDu);
  EXPECT_EQ(OpenFixture("fat32")->layout().serial, 0x3C4D5E6Fu);
  image[38] = 0;  // a DOS 3 boot sector: no serial number
  EXPECT_FALSE(OpenBytes(image)->layout().hasSerial);
}

TEST(FatVolume, BootSectorsThatNoVolumeHasAreRefused) {
  struct Patch {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;
  };
  const Patch patches[] = {
      {"no sector size", 11, {0, 0}},
      {"sector size not a power of two", 11, {0x80, 0x01}},
      {"sectors of 8 KB", 11, {0x00, 0x20}},
      {"no sectors per cluster", 13, {0}},
      {"three sectors per cluster", 13, {3}},
      {"no reserved sector", 14, {0, 0}},
      {"no FAT", 16, {0}},
      {"media byte of no disk", 21, {0x12}},
      {"FAT32 boot sector without a FAT32 FAT", 22, {0, 0}},
      {"data area past the end of the disk", 19, {12, 0}},
  };
  std::vector<uint8_t> good = ImageFixtureBytes("floppy");
  ASSERT_TRUE(OpenBytes(good));
  // Nor is the disk one of DOS 1, which is read by the media byte that begins its FAT.
  good[512] = 0;
  for (const Patch& p : patches) {
    SCOPED_TRACE(p.what);
    std::vector<uint8_t> image = good;
    std::copy(p.bytes.begin(), p.bytes.end(), image.begin() + static_cast<ptrdiff_t>(p.offset));
    EXPECT_FALSE(OpenBytes(image));
  }
  EXPECT_FALSE(OpenFixture("zeros"));
  EXPECT_FALSE(OpenBytes({}));
}

TEST(FatVolume, AFat16BootSectorHoldsAtMost65524Clusters) {
  // The diskette's boot sector made into one of a FAT16 disk of `clusters` one-sector
  // clusters: 1 reserved sector, 2 FATs of 256 sectors, 112 root entries (7 sectors), and
  // the total in the 32-bit field.
  auto withClusters = [](uint32_t clusters) {
    std::vector<uint8_t> image = ImageFixtureBytes("floppy");
    const uint32_t total = 1 + 2 * 256 + 7 + clusters;
    const std::vector<uint8_t> fields = {1, 1, 0, 2, 112, 0, 0, 0, 0xF8, 0, 1};
    std::copy(fields.begin(), fields.end(), image.begin() + 13);
    for (int i = 0; i < 4; ++i) image[32 + i] = static_cast<uint8_t>(total >> (8 * i));
    image[512] = 0xF8;  // the FAT's media byte as the boot sector's, no DOS 1 diskette's
    return image;
  };
  std::unique_ptr<FatVolume> largest = OpenBytes(withClusters(65524));
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->layout().fatBits, 16);
  EXPECT_EQ(largest->layout().dataClusters, 65524u);
  // One more is FAT32 by DOS's rule, and this is no FAT32 boot sector.
  EXPECT_FALSE(OpenBytes(withClusters(65525)));
}

TEST(FatVolume, PartitionTableGivesTheFirstFatPartition) {
  std::vector<uint8_t> disk = ImageFixtureBytes("mbr");
  EXPECT_TRUE(OpenBytes(disk));
  std::vector<uint8_t> noFat = disk;
  noFat[446 + 16 + 4] = 0x83;  // the FAT12 entry becomes a Linux partition
  EXPECT_FALSE(OpenBytes(noFat));
  std::vector<uint8_t> unsigned_ = disk;
  unsigned_[511] = 0;
  EXPECT_FALSE(OpenBytes(unsigned_));
  std::vector<uint8_t> outside = disk;
  outside[446 + 16 + 11] = 0x70;  // starts far past the end of the image
  EXPECT_FALSE(OpenBytes(outside));
}

TEST(FatVolume, TwelveBitEntriesAcrossFatSectorBoundaries) {
  // Cluster 341's entry starts on the last byte of the first FAT sector, 682's on the last of
  // the second.
  std::unique_ptr<FatVolume> volume = OpenFixture("straddle");
  EXPECT_EQ(volume->Entry(341), 682u);
  EXPECT_EQ(volume->Entry(682), 0xFFFu);
  EXPECT_EQ(volume->Entry(340), 0u);
  EXPECT_EQ(volume->Entry(342), 0u);
  std::vector<ClusterRun> runs = volume->Chain(341, 100);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].first, 341u);
  EXPECT_EQ(runs[1].first, 682u);
}

TEST(FatVolume, ChainsEndAtMarksFreeEntriesStrangersAndLoops) {
  std::vector<uint8_t> image = ImageFixtureBytes("floppy");
  struct Chain {
    const char* what;
    std::vector<std::pair<uint32_t, uint16_t>> links;
    uint32_t first;
    uint64_t length;
  };
  const Chain chains[] = {
      {"end mark", {{100, 101}, {101, 0xFFF}}, 100, 2},
      {"bad cluster", {{110, 111}, {111, 0xFF7}}, 110, 2},
      {"free entry", {{120, 121}, {121, 0}}, 120, 2},
      {"reserved value", {{130, 0xFF3}}, 130, 1},
      {"cluster past the disk", {{140, 356}}, 140, 1},
      {"to itself", {{150, 150}}, 150, 1},
      {"back to its start", {{160, 161}, {161, 162}, {162, 160}}, 160, 3},
      {"into a loop further on",
       {{170, 171}, {171, 172}, {172, 173}, {173, 174}, {174, 175}, {175, 172}},
       170,
       6},
  };
  for (const Chain& c : chains) {
    for (auto [cluster, value] : c.links) SetFat12(image, cluster, value);
  }
  std::unique_ptr<FatVolume> volume = OpenBytes(image);
  for (const Chain& c : chains) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ChainClusters(volume->Chain(c.first, 1000)), c.length);
  }
  // A long loop far down a chain is found, and a limit cuts any chain.
  for (uint32_t c = 200; c < 340; ++c) SetFat12(image, c, static_cast<uint16_t>(c + 1));
  SetFat12(image, 340, 260);
  volume = OpenBytes(image);
  EXPECT_EQ(ChainClusters(volume->Chain(200, 1000)), 141u);
  EXPECT_EQ(ChainClusters(volume->Chain(200, 10)), 10u);
  EXPECT_EQ(volume->Chain(200, 1000).size(), 1u);
  EXPECT_TRUE(volume->Chain(0, 1000).empty());
  EXPECT_TRUE(volume->Chain(356, 1000).empty());
  // On the largest FAT12 disk cluster 4087 is 0xFF7, the bad-cluster mark: no chain leads
  // there. On the smallest FAT16 disk 4087 is an ordinary cluster.
  std::vector<uint8_t> largest = ImageFixtureBytes("fat12max");
  EXPECT_EQ(OpenBytes(largest)->layout().HighestCluster(), 0xFF7u);
  size_t at = 512 + 4086 + 4086 / 2;
  largest[at] = 0xF7;
  largest[at + 1] = static_cast<uint8_t>((largest[at + 1] & 0xF0) | 0x0F);
  volume = OpenBytes(largest);
  EXPECT_EQ(volume->Entry(4086), 0xFF7u);
  EXPECT_EQ(volume->Next(4086), 0u);
  EXPECT_EQ(ChainClusters(OpenFixture("fat16min")->Chain(4086, 10)), 2u);
}

TEST(FatVolume, FreeSpaceCountsOnlyEntriesTheFatHolds) {
  // 354 clusters; the used ones are the directories and files that make.sh put there.
  EXPECT_EQ(OpenFixture("floppy")->FreeClusters() * 1024, 348160u);
  // One FAT sector holds 341 entries, the first two reserved: 339 clusters can be counted.
  std::unique_ptr<FatVolume> narrow = OpenFixture("fatwidth");
  EXPECT_EQ(narrow->Entry(340), 0u);
  EXPECT_EQ(narrow->Entry(341), FatVolume::kUnreadable);
  EXPECT_EQ(narrow->FreeClusters(), 338u);
}

// A FAT32 volume of a million 512-byte clusters whose FAT (4 MB, far more than is kept in
// memory at once) is made as it is read: two chains that stride through the whole FAT, one up
// and one down, and every other cluster free. The image may end inside the FAT.
class StridingFat32 : public File {
 public:
  static constexpr uint32_t kClusters = 1000000;
  static constexpr uint32_t kFatSectors = (kClusters + 2) * 4 / 512 + 1;
  static constexpr uint32_t kReserved = 32;
  static constexpr uint32_t kStride = 40000;  // clusters, 160 KB of FAT between two entries
  static constexpr uint32_t kSteps = 20;

  explicit StridingFat32(int64_t cutAt = -1) : cutAt_(cutAt) {
    boot_ = ImageFixtureBytes("fat32");
    boot_.resize(512);
    auto put32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) boot_[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    boot_[13] = 1;
    boot_[14] = kReserved;
    boot_[15] = 0;
    boot_[16] = 2;
    put32(32, kReserved + 2 * kFatSectors + kClusters);
    put32(36, kFatSectors);
    put32(44, 2);
  }
  static uint32_t EntryOf(uint32_t c) {
    if (c == 0) return 0x0FFFFFF8;
    if (c == 1 || c == 2) return 0x0FFFFFFF;  // the root: one cluster
    for (uint32_t step = 0; step < kSteps; ++step) {
      if (c == 3 + step * kStride) return step + 1 < kSteps ? c + kStride : 0x0FFFFFFF;
      uint32_t down = kClusters - step * kStride;
      if (c == down) return step + 1 < kSteps ? down - kStride : 0x0FFFFFFF;
    }
    return 0;
  }
  int64_t Size() const override {
    return cutAt_ >= 0 ? cutAt_ : int64_t{512} * (kReserved + 2 * kFatSectors + kClusters);
  }
  int64_t ReadAt(int64_t offset, void* buffer, size_t length) override {
    ++reads_;
    if (offset < 0 || offset >= Size()) return 0;
    length = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(length), Size() - offset));
    auto* out = static_cast<uint8_t*>(buffer);
    for (size_t i = 0; i < length; ++i) {
      uint64_t at = static_cast<uint64_t>(offset) + i;
      uint8_t byte = 0;
      if (at < 512) {
        byte = boot_[at];
      } else if (at >= kReserved * 512 && at < (kReserved + kFatSectors) * 512ull) {
        uint64_t inFat = at - kReserved * 512;
        if (inFat / 4 < kClusters + 2) {
          byte = static_cast<uint8_t>(EntryOf(static_cast<uint32_t>(inFat / 4)) >> (8 * (inFat % 4)));
        }
      }
      out[i] = byte;
    }
    return static_cast<int64_t>(length);
  }
  int reads_ = 0;

 private:
  int64_t cutAt_;
  std::vector<uint8_t> boot_;
};

TEST(FatVolume, AFatLargerThanWhatIsKeptIsReadInPieces) {
  auto file = std::make_unique<StridingFat32>();
  StridingFat32* image = file.get();
  std::unique_ptr<FatVolume> volume = FatVolume::Open(std::move(file));
  ASSERT_TRUE(volume);
  ASSERT_EQ(volume->layout().fatBits, 32);
  ASSERT_EQ(volume->layout().dataClusters, StridingFat32::kClusters);
  // Each chain visits twenty pieces of the FAT; walked again and again, up and down, every
  // step still finds its entry.
  for (int round = 0; round < 3; ++round) {
    std::vector<ClusterRun> up = volume->Chain(3, 1000);
    ASSERT_EQ(up.size(), StridingFat32::kSteps);
    EXPECT_EQ(up.back().first, 3 + (StridingFat32::kSteps - 1) * StridingFat32::kStride);
    std::vector<ClusterRun> down = volume->Chain(StridingFat32::kClusters, 1000);
    ASSERT_EQ(down.size(), StridingFat32::kSteps);
    EXPECT_EQ(down.back().first,
              StridingFat32::kClusters - (StridingFat32::kSteps - 1) * StridingFat32::kStride);
  }
  int readsBefore = image->reads_;
  EXPECT_EQ(volume->FreeClusters(), StridingFat32::kClusters - 1 - 2 * StridingFat32::kSteps);
  // One pass: 4 MB in pieces of 64 KB.
  EXPECT_LE(image->reads_ - readsBefore, 70);
  EXPECT_EQ(volume->Entry(StridingFat32::kClusters + 1), 0u);
}

TEST(FatVolume, AFatTheImageEndsInsideCountsOnlyWhatItHolds) {
  // The image ends 1 MB and 2 bytes into the FAT: entries up to 262,143 are there whole.
  constexpr int64_t kFatStart = StridingFat32::kReserved * 512;
  std::unique_ptr<FatVolume> volume =
      FatVolume::Open(std::make_unique<StridingFat32>(kFatStart + (1 << 20) + 2));
  ASSERT_TRUE(volume);
  uint64_t expected = 0;
  for (uint32_t c = 2; c < (1 << 18); ++c) expected += StridingFat32::EntryOf(c) == 0;
  EXPECT_EQ(volume->FreeClusters(), expected);
  EXPECT_EQ(volume->Entry((1 << 18) - 1), 0u);
  EXPECT_EQ(volume->Entry(1 << 18), FatVolume::kUnreadable);
  // The chain up ends at the first cluster whose entry the image does not hold: 280,003.
  EXPECT_EQ(ChainClusters(volume->Chain(3, 1000)), 8u);
}

TEST(FatVolume, ReadsPastTheEndOfACutImageFail) {
  std::unique_ptr<FatVolume> volume = OpenFixture("cut");
  ASSERT_TRUE(volume);
  EXPECT_EQ(volume->layout().totalSectors, 720u);
  std::vector<uint8_t> buffer(4096);
  EXPECT_EQ(volume->ReadBytes(9216 - 100, buffer.data(), 1000), 100);
  EXPECT_EQ(volume->ReadBytes(9216, buffer.data(), 1000), -1);
  EXPECT_TRUE(volume->ReadSectors(17, 1, buffer.data()));
  EXPECT_FALSE(volume->ReadSectors(18, 1, buffer.data()));
  EXPECT_FALSE(volume->ReadSectors(719, 2, buffer.data()));
  // The root area is there; a directory whose clusters are not is empty.
  EXPECT_FALSE(volume->Directory(kFixedRoot).empty());
  EXPECT_TRUE(volume->Directory(kEmptyDirectory).empty());
}

TEST(FatVolume, ARootAreaOfNoEntriesIsAnEmptyDirectory) {
  std::vector<uint8_t> image = ImageFixtureBytes("floppy");
  image[17] = image[18] = 0;  // no root entries: the data area follows the FATs
  std::unique_ptr<FatVolume> volume = OpenBytes(image);
  ASSERT_TRUE(volume);
  EXPECT_EQ(volume->layout().rootSectors, 0u);
  EXPECT_EQ(volume->layout().firstDataSector, 5u);
  EXPECT_TRUE(volume->Directory(kFixedRoot).empty());
}

TEST(FatVolume, DirectoriesEndAtTheirFirstNeverUsedEntry) {
  std::unique_ptr<FatVolume> volume = OpenFixture("names");
  // NEVER: ".", "..", then a never-used entry in front of two erased ones and a live one.
  std::vector<uint8_t> root = volume->Directory(kFixedRoot);
  uint32_t never = 0;
  for (size_t at = 0; at + 32 <= root.size(); at += 32) {
    if (std::string(root.begin() + at, root.begin() + at + 11) == "NEVER      ") {
      never = root[at + 26] | root[at + 27] << 8;
    }
  }
  ASSERT_TRUE(volume->IsCluster(never));
  EXPECT_EQ(volume->Directory(never).size(), 64u);
}

TEST(FatVolume, DiskettesOfDos1AreReadByTheirMediaByte) {
  struct Case {
    const char* fixture;
    uint8_t media;
    uint32_t sectors, sectorsPerCluster, rootEntries, sectorsPerFat, dataClusters;
  } cases[] = {
      {"dos1_160", 0xFE, 320, 1, 64, 1, 313},
      {"dos1_180", 0xFC, 360, 1, 64, 2, 351},
      {"dos1_320", 0xFF, 640, 2, 112, 1, 315},
      {"dos1_360", 0xFD, 720, 2, 112, 2, 354},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    std::vector<uint8_t> image = ImageFixtureBytes(c.fixture);
    FatLayout boot;
    ASSERT_FALSE(ParseBootSector(image.data(), 512, boot));
    std::unique_ptr<FatVolume> volume = OpenBytes(image);
    ASSERT_NE(volume, nullptr);
    const FatLayout& l = volume->layout();
    EXPECT_EQ(l.media, c.media);
    EXPECT_EQ(l.bytesPerSector, 512u);
    EXPECT_EQ(l.totalSectors, c.sectors);
    EXPECT_EQ(l.sectorsPerCluster, c.sectorsPerCluster);
    EXPECT_EQ(l.reservedSectors, 1u);
    EXPECT_EQ(l.fatCount, 2u);
    EXPECT_EQ(l.rootEntries, c.rootEntries);
    EXPECT_EQ(l.sectorsPerFat, c.sectorsPerFat);
    EXPECT_EQ(l.dataClusters, c.dataClusters);
    EXPECT_EQ(l.fatBits, 12);
    EXPECT_FALSE(l.hasSerial);
    // Without the media byte's 0xFF 0xFF after it, or with another media byte, it is no disk.
    image[514] = 0;
    EXPECT_EQ(OpenBytes(image), nullptr);
    image[514] = 0xFF;
    image[512] = 0xF9;
    EXPECT_EQ(OpenBytes(image), nullptr);
  }
}

}  // namespace
}  // namespace vls::platform

namespace vls::platform {
namespace {

TEST(FatVolume, NoClusterIsReadAsPartOfTwoDirectories) {
  // The bomb: one chain of 100 clusters of 4 entries from cluster 2, every entry a
  // subdirectory that starts at another cluster of it.
  constexpr size_t kChainEntries = 400;
  struct Case {
    std::vector<DirectoryId> order;
    std::vector<size_t> entries;
  };
  const Case cases[] = {
      // The whole chain goes to the directory read first; one that starts inside it is empty.
      {{2, 3, 51}, {kChainEntries, 0, 0}},
      // Read first from inside, the tail is that directory's, and the head ends where it begins.
      {{51, 2, 3}, {4 * 51, 4 * 49, 0}},
      // A directory read again gives the same entries.
      {{2, 2}, {kChainEntries, kChainEntries}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<FatVolume> volume = OpenFixture("bomb");
    ASSERT_TRUE(volume);
    for (size_t i = 0; i < c.order.size(); ++i) {
      EXPECT_EQ(volume->Directory(c.order[i]).size() / 32, c.entries[i])
          << "directory " << c.order[i] << ", read " << i + 1 << ". of " << c.order.size();
    }
  }
}

}  // namespace
}  // namespace vls::platform
