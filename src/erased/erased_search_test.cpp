#include "erased/erased_search.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "erased/erased_test_support.h"
#include "util/run_exit.h"

namespace vls::erased {
namespace {

using testing::RecordingDisk;

std::string Raw(const std::string& eleven) {
  std::string raw = eleven;
  raw.resize(32, '\0');
  return raw;
}

std::string Decode(const std::string& eleven) {
  std::string raw = Raw(eleven);
  return DecodeEntryName(reinterpret_cast<const uint8_t*>(raw.data()));
}

// Every name the search returns, in order, the erased marker shown as "?".
std::string Found(ErasedSearch& search, int* endStatus = nullptr) {
  std::string out;
  FoundEntry entry;
  int status = search.FindFirst(entry);
  for (; status == kStatusOk; status = search.FindNext(entry)) {
    if (!entry.name.empty() && entry.name[0] == kErasedMarker) entry.name[0] = '?';
    out += (out.empty() ? "" : " ") + entry.name;
  }
  if (endStatus) *endStatus = status;
  return out;
}

TEST(ErasedSearch, NameCharactersAndDecoding) {
  int count = 0;
  for (int c = 0; c < 256; ++c) count += IsNameCharacter(static_cast<uint8_t>(c));
  EXPECT_EQ(count, 180);
  EXPECT_FALSE(IsNameCharacter('{'));
  EXPECT_FALSE(IsNameCharacter(' '));
  EXPECT_FALSE(IsNameCharacter('a'));
  struct Case {
    std::string raw, name;
  };
  const Case cases[] = {
      {"TEST    TXT", "TEST.TXT"},
      {"\xE5"
       "EST    TXT",
       "\x05"
       "EST.TXT"},
      {"\x05LAN    TXT", "\xE5LAN.TXT"},
      {"README     ", "README"},
      {".          ", "."},
      {"..         ", ".."},
      {".X        Y", "."},
      {"A{B     TXT", "AB.TXT"},
      {"A B     T T", "AB.TT"},
      {"{AB     TXT", ""},
      {"readme  txt", ""},
      {std::string(11, '\0'), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.raw), c.name) << c.raw;
}

TEST(ErasedSearch, EveryNamedEntryInDiskOrder) {
  RecordingDisk disk("floppy");
  ErasedSearch search(disk);
  ASSERT_EQ(search.Open("A:\\*.*", 255), kStatusOk);
  // The label, live and erased entries alike; the long-name pieces are left out.
  int status = 0;
  EXPECT_EQ(Found(search, &status),
            "VLSDISK GAMES DOCS ?RASH README.TXT HIDDEN.SYS READONLY.TXT ?LD.BAK");
  EXPECT_EQ(status, kStatusNoMore);
  ASSERT_EQ(search.Open("A:\\DOCS\\", 255), kStatusOk);
  EXPECT_EQ(Found(search), ". .. LONGFI~1.TXT ?NOTHE~1.DOC ?RASED.TXT");
  // The mask keeps entries with attribute 0 and those that share a bit with it.
  ASSERT_EQ(search.Open("A:\\*.*", 0x10), kStatusOk);
  EXPECT_EQ(Found(search), "GAMES DOCS ?RASH");
  ASSERT_EQ(search.Open("A:\\GAMES\\*.T?T", 255), kStatusOk);
  EXPECT_EQ(Found(search), "?EMP.TXT");
}

TEST(ErasedSearch, OpeningWalksTheRootThenEachDirectoryOnThePath) {
  RecordingDisk disk("floppy");
  ErasedSearch search(disk);
  ASSERT_EQ(search.Open("A:\\GAMES\\OLD\\*.*", 255), kStatusOk);
  // GAMES stands in the first root sector; its cluster (2) is sectors 12-13; OLD's (3) 14-15.
  EXPECT_EQ(disk.reads, (std::vector<uint32_t>{5, 12}));
  EXPECT_EQ(Found(search), ". .. NOTES.TXT");
  EXPECT_EQ(disk.reads[2], 14u);
}

TEST(ErasedSearch, EntriesBehindNeverUsedOnesAndAcrossFatSectors) {
  RecordingDisk names("names");
  ErasedSearch search(names);
  ASSERT_EQ(search.Open("A:\\NEVER\\*.*", 255), kStatusOk);
  EXPECT_EQ(Found(search), ". .. ?NE.TXT ?WO.TXT LIVE.TXT");
  ASSERT_EQ(search.Open("A:\\*.*", 255), kStatusOk);
  EXPECT_EQ(Found(search), "NAMES NEVER XY \xE5LAN.TXT AB.TXT ?C.TXT");

  RecordingDisk straddle("straddle");
  ErasedSearch chain(straddle);
  ASSERT_EQ(chain.Open("A:\\CHAIN\\*.*", 255), kStatusOk);
  EXPECT_EQ(Found(chain),
            ". .. F01.TXT F02.TXT F03.TXT F04.TXT F05.TXT F06.TXT F07.TXT F08.TXT F09.TXT "
            "F10.TXT F11.TXT F12.TXT F13.TXT ?14.TXT LAST.TXT ?OST.TXT");
}

TEST(ErasedSearch, TheWidthOfTheFatDecides) {
  for (const char* image : {"fat12max", "fat16min"}) {
    RecordingDisk disk(image);
    ErasedSearch search(disk);
    ASSERT_EQ(search.Open("A:\\FAR\\*.*", 255), kStatusOk) << image;
    std::string found = Found(search);
    EXPECT_EQ(found.substr(found.size() - 16), "END.TXT ?ONE.TXT") << image;
  }
}

TEST(ErasedSearch, BrokenChainsEnd) {
  RecordingDisk disk("chains");
  ErasedSearch search(disk);
  for (const char* dir : {"A:\\BAD\\??5.*", "A:\\FREE\\??5.*", "A:\\LOOP\\??5.*"}) {
    ASSERT_EQ(search.Open(dir, 255), kStatusOk);
    int status = 0;
    // E05 and E35 were erased; E35 stands in the second cluster. ("?" matches the end of a
    // name, so the dot entries match too.)
    EXPECT_EQ(Found(search, &status), dir[3] == 'L' ? ". .. ?05.TXT E15.TXT E25.TXT ?35.TXT"
                                                    : ". .. ?05.TXT E15.TXT E25.TXT")
        << dir;
    EXPECT_EQ(status, kStatusNoMore);
  }
}

struct StatusCase {
  const char* what;
  const char* image;
  const char* path;
  int status;
  const char* line;
};

TEST(ErasedSearch, StatusesAndTheirLines) {
  const StatusCase cases[] = {
      {"no such directory", "floppy", "A:\\NOPE\\*.*", kStatusPathNotFound, "Path not found"},
      {"no parameter block (FAT32)", "fat32", "A:\\*.*", kStatusNoParameterBlock,
       "Can't find erased files on this type of disk"},
      {"FAT too small", "fatwidth", "A:\\*.*", kStatusFatWidth,
       "Sorry, can't determine if drive uses a 12- or 16-bit File Allocation Table."},
      {"a { name cannot be found by name", "names", "A:\\X{Y\\*.*", kStatusNoMore,
       "Error 2 attempting to read A:\\X{Y\\*.*"},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingDisk disk(c.image);
    ErasedSearch search(disk);
    EXPECT_EQ(search.Open(c.path, 255), c.status);
    EXPECT_EQ(search.ErrorLine(c.path), c.line);
    search.Close();
    search.Close();
  }
}

TEST(ErasedSearch, ReadErrorsNameTheSector) {
  // LATE's cluster lies past the end of the cut image.
  RecordingDisk cut("cut");
  ErasedSearch search(cut);
  ASSERT_EQ(search.Open("A:\\LATE\\*.*", 255), kStatusOk);
  FoundEntry entry;
  EXPECT_EQ(search.FindFirst(entry), kStatusReadError);
  search.Close();
  EXPECT_EQ(search.ErrorLine("A:\\LATE\\*.*"),
            "Can't find erased files, error reading drive A:, sector 24");
  // A sector that fails on the path.
  RecordingDisk floppy("floppy");
  floppy.failing = {12};
  ErasedSearch onPath(floppy);
  EXPECT_EQ(onPath.Open("A:\\GAMES\\OLD\\*.*", 255), kStatusReadError);
  EXPECT_EQ(onPath.ErrorLine(""), "Can't find erased files, error reading drive A:, sector 12");
}

TEST(ErasedSearch, MemoryAndVersionChecks) {
  RecordingDisk disk("floppy");
  ErasedSearch small(disk, 512);
  EXPECT_EQ(small.Open("A:\\*.*", 255), kStatusNoMemory);
  EXPECT_EQ(small.ErrorLine(""), "Not enough RAM available to find erased files");
  disk.version = 0x0600;
  ErasedSearch later(disk);
  try {
    later.Open("A:\\*.*", 255);
    ADD_FAILURE() << "no exit";
  } catch (const RunExit& exit) {
    EXPECT_EQ(exit.lines, std::vector<std::string>{"DOS version 6.0 unsupported"});
    EXPECT_EQ(exit.code, 1);
  }
}

TEST(ErasedSearch, OnlyDirectoriesAreFollowed) {
  // GAMES renamed to the volume label's name: the label, first in the root, is passed over.
  std::vector<uint8_t> image = vls::testing::ImageFixtureBytes("floppy");
  ASSERT_EQ(std::string(image.begin() + 5 * 512 + 32, image.begin() + 5 * 512 + 43), "GAMES      ");
  std::copy_n("VLSDISK", 7, image.begin() + 5 * 512 + 32);
  RecordingDisk disk(image);
  ErasedSearch search(disk);
  ASSERT_EQ(search.Open("A:\\VLSDISK\\*.TXT", 255), kStatusOk);
  EXPECT_EQ(Found(search), "?EMP.TXT");
}

// A drive whose paths carry no drive letter.
class LetterlessDisk : public RecordingDisk {
 public:
  LetterlessDisk() : RecordingDisk("floppy") {}
  std::string FullPath(const std::string& path) override { return path; }
};

TEST(ErasedSearch, PathWithoutADriveIsMisinterpreted) {
  LetterlessDisk disk;
  ErasedSearch search(disk);
  EXPECT_EQ(search.Open("\\GAMES\\*.*", 255), kStatusBadPath);
  EXPECT_EQ(search.ErrorLine(""), "Misinterpreted path name");
  EXPECT_EQ(search.status(), kStatusBadPath);
}

}  // namespace
}  // namespace vls::erased

namespace vls::erased {
namespace {

TEST(ErasedSearch, NoClusterIsReadAsPartOfTwoDirectories) {
  // The bomb: BOMB's chain of 100 clusters holds 400 subdirectories, each of which starts at
  // a cluster of that chain and, by the FAT, runs on to its end.
  testing::RecordingDisk disk("bomb");
  auto count = [&disk](const std::string& path, DirectoryClusters* clusters) {
    ErasedSearch search(disk, platform::kLargestFreeBlock, clusters);
    EXPECT_EQ(search.Open(path, 255), kStatusOk) << path;
    std::string names = Found(search);
    return names.empty() ? 0 : std::count(names.begin(), names.end(), ' ') + 1;
  };
  // Alone, D001 (cluster 3) reads all but the chain's first cluster.
  EXPECT_EQ(count("A:\\BOMB\\D001\\*.*", nullptr), 396);
  // Searches of one run: what BOMB's chain holds is read as part of BOMB; D001 reads none of
  // it, though the way to it is read through BOMB again.
  DirectoryClusters run;
  EXPECT_EQ(count("A:\\BOMB\\*.*", &run), 400);
  EXPECT_EQ(count("A:\\BOMB\\D001\\*.*", &run), 0);
  EXPECT_EQ(count("A:\\BOMB\\D002\\*.*", &run), 0);
  EXPECT_EQ(count("A:\\BOMB\\*.*", &run), 400) << "BOMB read again";
}

TEST(ErasedSearch, TheWayToADirectoryListedBeforeIsNotReadAgain) {
  testing::RecordingDisk disk("floppy");
  auto search = [&disk](const std::string& path, DirectoryClusters* clusters) {
    disk.reads.clear();
    ErasedSearch s(disk, platform::kLargestFreeBlock, clusters);
    EXPECT_EQ(s.Open(path, 255), kStatusOk) << path;
    return Found(s);
  };
  const std::string old = search("A:\\GAMES\\OLD\\*.*", nullptr);
  std::vector<uint32_t> alone = disk.reads;
  // The root and GAMES listed first, as a walk lists them: their subdirectories are noted.
  DirectoryClusters run;
  search("A:\\*.*", &run);
  search("A:\\GAMES\\*.*", &run);
  EXPECT_EQ(search("A:\\GAMES\\OLD\\*.*", &run), old);
  // Alone, the root's first sector and GAMES's first cluster are read on the way to OLD.
  EXPECT_EQ(disk.reads.size() + 2, alone.size());
  EXPECT_EQ(std::count(disk.reads.begin(), disk.reads.end(), 5u), 0) << "no root sector";
}

}  // namespace
}  // namespace vls::erased
