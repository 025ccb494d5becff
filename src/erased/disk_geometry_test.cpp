#include "erased/disk_geometry.h"

#include <gtest/gtest.h>

#include "erased/erased_test_support.h"
#include "util/run_exit.h"

namespace vls::erased {
namespace {

using testing::RecordingDisk;

std::string ExitLine(const std::function<void()>& run) {
  try {
    run();
  } catch (const RunExit& exit) {
    return exit.lines.empty() ? "" : exit.lines[0] + " (" + std::to_string(exit.code) + ")";
  }
  return "no exit";
}

TEST(DiskGeometry, FromTheDriveParameterBlock) {
  // A 360 KB diskette: 2 FATs of 2 sectors behind 1 reserved sector, the root in 5 to 11.
  RecordingDisk disk("floppy");
  DriveGeometry g;
  ASSERT_TRUE(ReadDriveParameters(disk, 'A', g));
  EXPECT_EQ(g.bytesPerSector, 512);
  EXPECT_EQ(g.sectorsPerCluster, 2);
  EXPECT_EQ(g.reservedSectors, 1);
  EXPECT_EQ(g.fatCount, 2);
  EXPECT_EQ(g.sectorsPerFat, 2);
  EXPECT_EQ(g.clusterBytes, 1024u);
  EXPECT_EQ(g.rootFirstSector, 5u);
  EXPECT_EQ(g.rootLastSector, 11u);
  EXPECT_EQ(g.dataClusters, 354u);
  disk.hasParameters = false;
  EXPECT_FALSE(ReadDriveParameters(disk, 'A', g));
}

TEST(DiskGeometry, FatWidthByVersionAndClusters) {
  struct Case {
    uint16_t version;
    uint32_t clusters;
    int bits;
  };
  const Case cases[] = {
      {0x20A, 10000, 12},  // DOS 2.10: every disk is 12-bit
      {0x31E, 4086, 12},  {0x31E, 4087, 16},  {0x500, 4086, 12},
      {0x500, 4087, 16},  {0x5FF, 65000, 16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseFatWidth(c.version, c.clusters), c.bits) << c.version << " " << c.clusters;
  }
  EXPECT_EQ(ExitLine([] { ChooseFatWidth(0x200, 100); }), "DOS version 2.0 unsupported (1)");
  EXPECT_EQ(ExitLine([] { ChooseFatWidth(0x600, 100); }), "DOS version 6.0 unsupported (1)");
  EXPECT_EQ(ExitLine([] { ChooseFatWidth(0x616, 100); }), "DOS version 6.22 unsupported (1)");
}

TEST(DiskGeometry, FatWidthCheckWantsRoomForEveryCluster) {
  struct Case {
    uint32_t clusters;
    int bits;
    uint16_t sectorsPerFat;
    bool accepted;
  };
  const Case cases[] = {
      {354, 12, 2, true},
      {354, 12, 1, false},
      // 340 clusters and the two reserved entries need 513 bytes, two sectors: the FAT is
      // one sector longer than its clusters alone would need.
      {340, 12, 2, true},
      // Formatters round up or leave room.
      {354, 12, 9, true},
      {4087, 16, 16, true},
      {4087, 16, 15, false},
      {65524, 16, 256, true},
  };
  for (const Case& c : cases) {
    DriveGeometry g;
    g.bytesPerSector = 512;
    g.dataClusters = c.clusters;
    g.fatBits = c.bits;
    g.sectorsPerFat = c.sectorsPerFat;
    EXPECT_EQ(CheckFatWidth(g), c.accepted) << c.clusters << " " << c.sectorsPerFat;
  }
}

TEST(DiskGeometry, OpeningStatuses) {
  RecordingDisk floppy("floppy");
  DirectoryReader reader(floppy, 'A');
  EXPECT_EQ(reader.Open(1024), kStatusOk);
  EXPECT_EQ(reader.Open(1023), kStatusNoMemory);
  RecordingDisk narrow("fatwidth");
  EXPECT_EQ(DirectoryReader(narrow, 'A').Open(1 << 20), kStatusFatWidth);
  floppy.hasParameters = false;
  EXPECT_EQ(reader.Open(1 << 20), kStatusNoParameterBlock);
  RecordingDisk later("floppy");
  later.version = 0x0616;
  EXPECT_EQ(ExitLine([&] { DirectoryReader(later, 'A').Open(1 << 20); }),
            "DOS version 6.22 unsupported (1)");
}

TEST(DiskGeometry, RootAreaIsReadSectorBySector) {
  RecordingDisk disk("floppy");
  DirectoryReader reader(disk, 'A');
  ASSERT_EQ(reader.Open(1 << 20), kStatusOk);
  int blocks = 0;
  while (reader.ReadNextDirectoryBlock()) {
    int entries = 0;
    while (!reader.blockEnd()) {
      reader.NextRawEntry();
      ++entries;
    }
    EXPECT_EQ(entries, 16);
    ++blocks;
  }
  EXPECT_EQ(reader.status(), kStatusNoMore);
  EXPECT_EQ(blocks, 7);
  EXPECT_EQ(disk.reads, (std::vector<uint32_t>{5, 6, 7, 8, 9, 10, 11}));
}

TEST(DiskGeometry, TwelveBitEntriesAcrossFatSectorsAreReadWhole) {
  // One-sector clusters from sector 33; the entry of 341 starts on the last byte of FAT
  // sector 1, that of 682 on the last byte of FAT sector 2.
  RecordingDisk disk("straddle");
  DirectoryReader reader(disk, 'A');
  ASSERT_EQ(reader.Open(1 << 20), kStatusOk);
  reader.EnterSubdirectory(341);
  ASSERT_TRUE(reader.ReadNextDirectoryBlock());
  EXPECT_EQ(disk.reads.back(), 33u + 339);
  disk.reads.clear();
  EXPECT_EQ(reader.NextClusterSector(33 + 339), 33u + 680);
  EXPECT_EQ(disk.reads, (std::vector<uint32_t>{1, 2}));
  disk.reads.clear();
  EXPECT_EQ(reader.NextClusterSector(33 + 680), 0u);
  EXPECT_EQ(disk.reads, (std::vector<uint32_t>{2, 3}));
  // Every lookup reads the FAT again; one that fails ends the run.
  disk.failing = {3};
  EXPECT_EQ(ExitLine([&] { reader.NextClusterSector(33 + 680); }),
            "Error reading FAT of drive A: at sector 3 - aborting. (1)");
}

TEST(DiskGeometry, SubdirectoryChainsEnd) {
  // BAD's first cluster is marked bad and FREE's is free: one cluster each. LOOP's second
  // cluster leads back to its first: two clusters, then the end.
  for (auto [dir, clusters] : {std::pair{"BAD", 1}, {"FREE", 1}, {"LOOP", 2}}) {
    SCOPED_TRACE(dir);
    RecordingDisk disk("chains");
    DirectoryReader reader(disk, 'A');
    ASSERT_EQ(reader.Open(1 << 20), kStatusOk);
    // The directories' first clusters follow the root: BAD 2, FREE 3, LOOP 4.
    reader.EnterSubdirectory(dir[0] == 'B' ? 2 : dir[0] == 'F' ? 3 : 4);
    int blocks = 0;
    while (reader.ReadNextDirectoryBlock()) ++blocks;
    EXPECT_EQ(reader.status(), kStatusNoMore);
    EXPECT_EQ(blocks, clusters);
  }
  // A cluster that is not on the disk gives an empty directory.
  RecordingDisk disk("chains");
  DirectoryReader reader(disk, 'A');
  ASSERT_EQ(reader.Open(1 << 20), kStatusOk);
  reader.EnterSubdirectory(0);
  EXPECT_FALSE(reader.ReadNextDirectoryBlock());
  EXPECT_EQ(reader.status(), kStatusNoMore);
}

TEST(DiskGeometry, UnreadableBlockKeepsItsSector) {
  RecordingDisk disk("floppy");
  disk.failing = {7};
  DirectoryReader reader(disk, 'A');
  ASSERT_EQ(reader.Open(1 << 20), kStatusOk);
  EXPECT_TRUE(reader.ReadNextDirectoryBlock());
  EXPECT_TRUE(reader.ReadNextDirectoryBlock());
  EXPECT_FALSE(reader.ReadNextDirectoryBlock());
  EXPECT_EQ(reader.status(), kStatusReadError);
  EXPECT_EQ(reader.failedSector(), 7u);
  reader.Close();
  reader.Close();
}

}  // namespace
}  // namespace vls::erased
