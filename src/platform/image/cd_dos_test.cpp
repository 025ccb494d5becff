#include "platform/image/cd_dos.h"

#include <gtest/gtest.h>

#include <random>

#include "fixtures/images/image_fixture.h"
#include "fuzz/cd_walk.h"
#include "platform/dos_time.h"

namespace vls::platform {
namespace {

using vls::testing::ImageFixtureBytes;

std::unique_ptr<Dos> Drive(const std::string& fixture) {
  return OpenCdDrive('E', std::make_unique<MemoryFile>(ImageFixtureBytes(fixture)));
}

// The records find first and next give for `pattern` and `mask`, one "NAME" or
// "NAME=identifier" each, blank-separated.
std::string Names(Dos& dos, const std::string& pattern, uint8_t mask = 0x37) {
  FindState state;
  FindRecord record;
  std::string out;
  for (int e = dos.FindFirst(pattern, mask, state, record); e == kErrNone;
       e = dos.FindNext(state, record)) {
    out += (out.empty() ? "" : " ") + record.name;
    if (!record.longName.empty()) out += "=" + record.longName;
  }
  return out;
}

std::string ReadAll(Dos& dos, const std::string& path) {
  std::unique_ptr<File> file = dos.Open(path);
  if (!file) return "(cannot open)";
  std::string out(static_cast<size_t>(file->Size()), '\0');
  int64_t got = file->ReadAt(0, out.data(), out.size());
  out.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return out;
}

TEST(CdImage, RecognisedInEachSectorForm) {
  for (const char* name : {"cd", "cdraw1", "cdraw2", "cdblock1k", "cdblock512", "cdhybrid"}) {
    MemoryFile image(ImageFixtureBytes(name));
    EXPECT_TRUE(IsCdImage(image)) << name;
  }
  // A descriptor set without a primary descriptor is no CD; a FAT diskette is none either.
  for (const char* name : {"cdnopvd", "floppy"}) {
    MemoryFile image(ImageFixtureBytes(name));
    EXPECT_FALSE(IsCdImage(image)) << name;
  }
  // A block size no drive reads is a CD that cannot be read.
  MemoryFile big(ImageFixtureBytes("cdblock4k"));
  EXPECT_TRUE(IsCdImage(big));
  EXPECT_EQ(Drive("cdblock4k"), nullptr);
}

TEST(CdImage, RawDumpsListAndReadAsTheDiscTheyWereMadeFrom) {
  std::unique_ptr<Dos> cooked = Drive("cd");
  std::unique_ptr<Dos> mode1 = Drive("cdraw1");
  std::unique_ptr<Dos> mode2 = Drive("cdraw2");
  for (const char* dir : {"E:\\*.*", "E:\\MSDOS\\GAMES\\*.*", "E:\\MSDOS\\UTILS\\*.*"}) {
    EXPECT_EQ(Names(*mode1, dir), Names(*cooked, dir)) << dir;
    EXPECT_EQ(Names(*mode2, dir), Names(*cooked, dir)) << dir;
  }
  std::string zip = ReadAll(*cooked, "E:\\MSDOS\\GAMES\\PLAIN.ZIP");
  EXPECT_EQ(zip.size(), 2731u);
  EXPECT_EQ(ReadAll(*mode1, "E:\\MSDOS\\GAMES\\PLAIN.ZIP"), zip);
  EXPECT_EQ(ReadAll(*mode2, "E:\\MSDOS\\GAMES\\PLAIN.ZIP"), zip);
}

TEST(CdImage, NamesByTheRulesOfHostNames) {
  std::unique_ptr<Dos> dos = Drive("cdodd");
  // Clashing identifiers both get aliases, in the order they stand; a file's version and a
  // trailing dot go; longer names and several dots get aliases; associated files, records
  // behind a record of length 0 and records that run past their sector or directory are not
  // there. Long names are off until asked for.
  EXPECT_EQ(
      Names(*dos, "E:\\*.*", kAttrDirectory),
      "ODD SAME1 SAME2 SHORT PLAIN.ZIP ASSOC.TXT INTER.ZIP CUT.ZIP README~1.TXT README~2.TXT");
  EXPECT_EQ(Names(*dos, "E:\\*.*", 0x37 | kAttrVolume),
            "ODD_RECO.RDS ODD SAME1 SAME2 SHORT PLAIN.ZIP ASSOC.TXT INTER.ZIP HIDDEN.TXT CUT.ZIP "
            "README~1.TXT README~2.TXT");
  EXPECT_EQ(Names(*dos, "E:\\*.*", kAttrVolume), "ODD_RECO.RDS");
  EXPECT_EQ(Names(*dos, "E:\\SAME1\\*.*", kAttrVolume), "");
  dos->KeepLongNames(true);
  EXPECT_EQ(
      Names(*dos, "E:\\ODD\\*.*"),
      ". .. BACK=BACK FILE=FILE VERSION.TXT=VERSION.TXT LONG_I~1.TXT=LONG_IDENTIFIER_OF_LEVEL_"
      "2.TXT LOWER.TXT=lower.txt M\x9aLLER.TXT=M\u00fcLLER.TXT BADMONTH.TXT=BADMONTH.TXT "
      "OLD.TXT=OLD.TXT FUTURE.TXT=FUTURE.TXT ODDSEC.TXT=ODDSEC.TXT HOUR24.TXT=HOUR24.TXT "
      "GMT.TXT=GMT.TXT");
  EXPECT_EQ(Names(*dos, "E:\\SAME1\\*.*"), ". .. INSIDE.TXT=INSIDE.TXT");
  EXPECT_EQ(Names(*dos, "E:\\SHORT\\*.*"), ". .. FIRST.TXT=FIRST.TXT");
  // A name typed as its identifier selects its entry: the 8.3 name first, then the
  // identifier as it is, then in any case.
  struct Case {
    const char* dir;
    const char* typed;
    const char* name;
  } cases[] = {
      {"E:\\", "readme~2.txt", "README~2.TXT"},
      {"E:\\", "readme.txt", "README~2.TXT"},
      {"E:\\", "README.TXT", "README~1.TXT"},
      {"E:\\", "Readme.Txt", "README~1.TXT"},
      {"E:\\ODD", "long_identifier_of_level_2.txt", "LONG_I~1.TXT"},
      {"E:\\ODD", "M\u00fcller.txt", "M\x9aLLER.TXT"},
      {"E:\\ODD", "lower.txt", "LOWER.TXT"},
      {"E:\\ODD", "nothing.txt", ""},
      {"E:\\NOTHERE", "lower.txt", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(dos->ShortNameOf(c.dir, c.typed), c.name) << c.typed;
  // A path resolves through the identifiers too.
  EXPECT_EQ(ReadAll(*dos, "E:\\odd\\LONG_IDENTIFIER_OF_LEVEL_2.TXT"), "five\n");
}

TEST(CdImage, AttributesDatesAndSizes) {
  std::unique_ptr<Dos> dos = Drive("cdodd");
  FindState state;
  FindRecord r;
  ASSERT_EQ(dos->FindFirst("E:\\HIDDEN.TXT", 0x37, state, r), kErrNone);
  EXPECT_EQ(r.attr, kAttrReadOnly | kAttrHidden);
  ASSERT_EQ(dos->FindFirst("E:\\ODD", 0x37, state, r), kErrNone);
  EXPECT_EQ(r.attr, kAttrReadOnly | kAttrDirectory);
  EXPECT_EQ(r.size, 0);
  EXPECT_EQ(r.time, PackDosFields(1996, 3, 4, 8, 0, 0));
  // The parts of a file in two extents are one entry of their summed size and the first
  // part's date.
  ASSERT_EQ(dos->FindFirst("E:\\PLAIN.ZIP", 0x37, state, r), kErrNone);
  EXPECT_EQ(r.size, 2731);
  EXPECT_EQ(r.time, PackDosFields(1996, 2, 29, 12, 0, 0));
  struct Case {
    const char* name;
    uint32_t time;
  } cases[] = {
      {"BADMONTH.TXT", PackDosFields(1980, 1, 1, 0, 0, 0)},
      {"OLD.TXT", PackDosFields(1980, 1, 1, 0, 0, 0)},
      {"FUTURE.TXT", PackDosFields(2107, 12, 31, 23, 58, 0)},
      {"ODDSEC.TXT", PackDosFields(2001, 2, 3, 23, 59, 58)},
      {"HOUR24.TXT", PackDosFields(1980, 1, 1, 0, 0, 0)},
      {"GMT.TXT", PackDosFields(2001, 2, 3, 4, 5, 6)},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(dos->FindFirst(std::string("E:\\ODD\\") + c.name, 0x37, state, r), kErrNone);
    EXPECT_EQ(r.time, c.time) << c.name;
  }
}

TEST(CdImage, FilesReadThroughTheirExtents) {
  std::unique_ptr<Dos> dos = Drive("cdodd");
  std::string zip = ReadAll(*dos, "E:\\PLAIN.ZIP");
  ASSERT_EQ(zip.size(), 2731u);
  // The second extent lies two blocks after the first ends: the file reads on across the gap.
  std::unique_ptr<Dos> tool = Drive("cd");
  EXPECT_EQ(zip, ReadAll(*tool, "E:\\MSDOS\\GAMES\\PLAIN.ZIP"));
  std::unique_ptr<File> file = dos->Open("E:\\PLAIN.ZIP");
  char piece[100];
  ASSERT_EQ(file->ReadAt(2000, piece, sizeof piece), 100);
  EXPECT_EQ(std::string(piece, 100), zip.substr(2000, 100));
  EXPECT_EQ(file->ReadAt(2731, piece, 1), 0);
  // An associated file is not the file of its name.
  EXPECT_EQ(ReadAll(*dos, "E:\\ASSOC.TXT"), "the file\r\n\r\n");
  // An interleaved file is there and cannot be opened; an extent past the image reads short.
  EXPECT_TRUE(dos->FileExists("E:\\INTER.ZIP"));
  EXPECT_EQ(ReadAll(*dos, "E:\\INTER.ZIP"), "(cannot open)");
  EXPECT_EQ(ReadAll(*dos, "E:\\CUT.ZIP"), "");
  EXPECT_FALSE(dos->FileExists("E:\\ODD"));
  EXPECT_FALSE(dos->FileExists("E:\\NOPE.TXT"));
  EXPECT_EQ(dos->Open("E:\\ODD"), nullptr);
  // Blocks smaller than a sector: a directory in the second half of a sector.
  for (const char* name : {"cdblock1k", "cdblock512"}) {
    std::unique_ptr<Dos> small = Drive(name);
    EXPECT_EQ(Names(*small, "E:\\SUB\\*.*"), ". .. TWO.TXT") << name;
    EXPECT_EQ(ReadAll(*small, "E:\\SUB\\TWO.TXT"), "two\r\ntwo\r") << name;
    EXPECT_EQ(ReadAll(*small, "E:\\ONE.TXT").size(), 1500u) << name;
  }
}

TEST(CdImage, DriveFigures) {
  std::unique_ptr<Dos> dos = Drive("cd");
  DiskSpace space;
  ASSERT_TRUE(dos->FreeSpace('E', space));
  EXPECT_EQ(space.freeBytes, 0u);
  EXPECT_EQ(space.totalBytes, 42u * 2048);
  EXPECT_EQ(space.clusterSize, 2048u);
  EXPECT_FALSE(dos->FreeSpace('F', space));
  uint32_t serial = 0;
  EXPECT_FALSE(dos->VolumeSerial('E', serial));
  std::vector<uint8_t> block;
  EXPECT_FALSE(dos->DriveParameters('E', block));
  EXPECT_EQ(Names(*dos, "E:\\*.*", kAttrVolume), "DOS_SHAR.EWA");
  std::unique_ptr<Dos> small = Drive("cdblock512");
  ASSERT_TRUE(small->FreeSpace('E', space));
  EXPECT_EQ(space.clusterSize, 512u);
  EXPECT_EQ(space.totalBytes, 120u * 512);
}

TEST(CdImage, CurrentDirectoryAndPaths) {
  std::unique_ptr<Dos> dos = Drive("cd");
  EXPECT_TRUE(dos->ChangeDirectory("E:\\msdos\\games"));
  std::string dir;
  ASSERT_TRUE(dos->CurrentDirectory('E', dir));
  EXPECT_EQ(dir, "E:\\MSDOS\\GAMES");
  EXPECT_EQ(dos->FullPath("..\\utils\\x"), "E:\\MSDOS\\UTILS\\X");
  EXPECT_EQ(Names(*dos, "*.ZIP"), "PLAIN.ZIP");
  EXPECT_FALSE(dos->ChangeDirectory("E:\\MSDOS\\GAMES\\PLAIN.ZIP"));
  EXPECT_FALSE(dos->ChangeDirectory("F:\\"));
  FindState state;
  FindRecord r;
  EXPECT_EQ(dos->FindFirst("E:\\NOPE\\*.*", 0x37, state, r), kErrPathNotFound);
  EXPECT_EQ(dos->FindFirst("E:\\*.BAK", 0x37, state, r), kErrFileNotFound);
  EXPECT_EQ(dos->FindSubdirectories("E:\\MSDOS\\*.*", 0x37, state, r), kErrNone);
}

TEST(CdImage, DirectoriesThatStandTwiceOrLoopAreWalkedOnce) {
  std::unique_ptr<Dos> dos = Drive("cdodd");
  EXPECT_FALSE(dos->IsLinkedDirectory("E:\\ODD"));
  // BACK's extent is the root's.
  EXPECT_TRUE(dos->IsLinkedDirectory("E:\\ODD\\BACK"));
  EXPECT_FALSE(dos->IsLinkedDirectory("E:\\SAME1"));
  EXPECT_TRUE(dos->IsLinkedDirectory("E:\\SAME2"));
  EXPECT_FALSE(dos->IsLinkedDirectory("E:\\SHORT"));
  EXPECT_FALSE(dos->IsLinkedDirectory("E:\\"));
}

TEST(CdImage, AnInterleavedDirectoryIsEmpty) {
  std::vector<uint8_t> image = ImageFixtureBytes("cdodd");
  // SHORT's record in the root (sector 18) gets a file unit size.
  const std::string id = "SHORT";
  size_t at = 18 * 2048;
  while (std::string(image.begin() + at + 33, image.begin() + at + 33 + image[at + 32]) != id) {
    at += image[at];
    ASSERT_LT(at, 19u * 2048);
  }
  image[at + 26] = 1;
  std::unique_ptr<Dos> dos = OpenCdDrive('E', std::make_unique<MemoryFile>(image));
  EXPECT_EQ(Names(*dos, "E:\\SHORT\\*.*"), "");
  EXPECT_EQ(Names(*dos, "E:\\SAME1\\*.*"), ". .. INSIDE.TXT");
}

TEST(CdImageDamage, TruncatedAndCorruptedImages) {
  const char* const images[] = {"cd", "cdraw1", "cdraw2", "cdodd", "cdblock1k", "cdblock512"};
  std::mt19937 random(19940601);
  for (const char* name : images) {
    const std::vector<uint8_t> good = ImageFixtureBytes(name);
    ASSERT_FALSE(good.empty()) << name;
    EXPECT_TRUE(vls_fuzz::WalkCdImage(good.data(), good.size())) << name;
    for (size_t cut : {0, 2048, 16 * 2048, 16 * 2352, 17 * 2048, 19 * 2048, 24 * 2048, 40000}) {
      if (cut > good.size()) continue;
      EXPECT_TRUE(vls_fuzz::WalkCdImage(good.data(), cut)) << name << " cut at " << cut;
    }
    // Damage lands where the structures are: the descriptors and the directories.
    size_t from = std::min<size_t>(good.size(), 16 * 2048);
    size_t span = std::min<size_t>(good.size() - from, 16 * 2352);
    for (int round = 0; round < 60 && span > 0; ++round) {
      std::vector<uint8_t> image = good;
      for (int i = 0; i < 1 + round % 8; ++i) {
        image[from + random() % span] = static_cast<uint8_t>(random());
      }
      ASSERT_TRUE(vls_fuzz::WalkCdImage(image.data(), image.size())) << name << " round " << round;
    }
  }
}

}  // namespace
}  // namespace vls::platform
