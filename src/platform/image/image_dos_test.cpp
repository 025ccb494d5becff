#include "platform/image/image_dos.h"

#include <gtest/gtest.h>

#include "fixtures/content/fixture_file.h"
#include "fixtures/images/image_fixture.h"

namespace vls::platform {
namespace {

using vls::testing::ImageFixtureBytes;

std::unique_ptr<Dos> Drive(std::vector<uint8_t> bytes) {
  return OpenImageDrive('A', std::make_unique<MemoryFile>(std::move(bytes)));
}

std::unique_ptr<Dos> Drive(const std::string& fixture) { return Drive(ImageFixtureBytes(fixture)); }

// The names find first and next give for `pattern` and `mask`, one string.
std::string Names(Dos& dos, const std::string& pattern, uint8_t mask) {
  FindState state;
  FindRecord record;
  std::string out;
  for (int e = dos.FindFirst(pattern, mask, state, record); e == kErrNone;
       e = dos.FindNext(state, record)) {
    out += (out.empty() ? "" : " ") + record.name;
  }
  return out;
}

std::vector<uint8_t> ReadAll(File& file) {
  std::vector<uint8_t> out(static_cast<size_t>(file.Size()));
  int64_t got = file.ReadAt(0, out.data(), out.size());
  out.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return out;
}

// The byte offset of the root entry named `fcb` (11 characters) of a 360 KB diskette image.
size_t RootEntry(const std::vector<uint8_t>& image, const std::string& fcb) {
  for (size_t at = 5 * 512; at < 12 * 512; at += 32) {
    if (std::string(image.begin() + at, image.begin() + at + 11) == fcb) return at;
  }
  ADD_FAILURE() << fcb;
  return 0;
}

TEST(ImageDos, FindFirstFollowsTheAttributeMask) {
  std::unique_ptr<Dos> dos = Drive("floppy");
  // Long-name pieces, erased entries and the label stay out of an ordinary search.
  EXPECT_EQ(Names(*dos, "A:\\*.*", 0x37), "GAMES DOCS README.TXT HIDDEN.SYS READONLY.TXT");
  EXPECT_EQ(Names(*dos, "A:\\*.*", 0x21), "README.TXT READONLY.TXT");
  EXPECT_EQ(Names(*dos, "A:\\*.*", 0x3F), "VLSDISK GAMES DOCS README.TXT HIDDEN.SYS READONLY.TXT");
  EXPECT_EQ(Names(*dos, "A:\\*.*", kAttrVolume), "VLSDISK");
  EXPECT_EQ(Names(*dos, "A:\\R*.T?T", 0x37), "README.TXT READONLY.TXT");
  EXPECT_EQ(Names(*dos, "A:\\DOCS\\*.*", 0x37), ". .. LONGFI~1.TXT");
  EXPECT_EQ(Names(*dos, "a:\\games\\old\\notes.txt", 0x37), "NOTES.TXT");
  FindState state;
  FindRecord record;
  EXPECT_EQ(dos->FindFirst("A:\\*.EXE", 0x37, state, record), kErrFileNotFound);
  EXPECT_EQ(dos->FindFirst("A:\\NOPE\\*.*", 0x37, state, record), kErrPathNotFound);
  EXPECT_EQ(dos->FindSubdirectories("A:\\*.*", 0x12, state, record), kErrNone);
  EXPECT_EQ(record.name, "GAMES");
}

TEST(ImageDos, RecordsCarryTheStoredFields) {
  std::unique_ptr<Dos> dos = Drive("floppy");
  FindState state;
  FindRecord record;
  ASSERT_EQ(dos->FindFirst("A:\\HIDDEN.SYS", 0x37, state, record), kErrNone);
  EXPECT_EQ(record.attr, kAttrHidden | kAttrSystem | kAttrArchive);
  EXPECT_EQ(record.size, 11);
  // 1993-03-03 03:03:04 as stored, no time zone applied.
  EXPECT_EQ(record.time, ((13u << 9 | 3 << 5 | 3) << 16) | (3 << 11 | 3 << 5 | 2));
}

TEST(ImageDos, NamesAsDosShowsThem) {
  std::unique_ptr<Dos> dos = Drive("names");
  // A first byte 0x05 is the character 0xE5; the search ends at the first never-used entry.
  EXPECT_EQ(Names(*dos, "A:\\*.*", 0x37), "NEVER X{Y \xE5LAN.TXT A{B.TXT");
  EXPECT_EQ(Names(*dos, "A:\\NEVER\\*.*", 0x37), ". ..");
  EXPECT_EQ(Names(*dos, "A:\\X{Y\\*.*", 0x37), ". .. INSIDE.TXT");
  EXPECT_TRUE(dos->FileExists("A:\\\xE5LAN.TXT"));
}

TEST(ImageDos, CurrentDirectoriesAndPaths) {
  std::unique_ptr<Dos> dos = Drive("floppy");
  std::string cwd;
  ASSERT_TRUE(dos->CurrentDirectory('A', cwd));
  EXPECT_EQ(cwd, "A:\\");
  EXPECT_TRUE(dos->ChangeDirectory("A:\\games"));
  EXPECT_TRUE(dos->ChangeDirectory("A:OLD"));
  dos->CurrentDirectory('A', cwd);
  EXPECT_EQ(cwd, "A:\\GAMES\\OLD");
  EXPECT_EQ(Names(*dos, "A:*.TXT", 0x37), "NOTES.TXT");
  EXPECT_EQ(dos->FullPath("A:..\\pic.gif"), "A:\\GAMES\\PIC.GIF");
  EXPECT_EQ(dos->FullPath("A:\\..\\docs\\new\\x.txt"), "A:\\DOCS\\NEW\\X.TXT");
  EXPECT_FALSE(dos->ChangeDirectory("A:\\README.TXT"));
  EXPECT_FALSE(dos->ChangeDirectory("A:\\NOPE"));
  dos->CurrentDirectory('A', cwd);
  EXPECT_EQ(cwd, "A:\\GAMES\\OLD");
  EXPECT_FALSE(dos->CurrentDirectory('B', cwd));
}

TEST(ImageDos, FilesAreReadThroughTheirChains) {
  std::unique_ptr<Dos> dos = Drive("floppy");
  std::unique_ptr<File> zip = dos->Open("A:\\GAMES\\PLAIN.ZIP");
  ASSERT_TRUE(zip);
  std::vector<uint8_t> expected = vls::testing::ContentFixtureBytes("../archives/plain.zip");
  ASSERT_EQ(zip->Size(), static_cast<int64_t>(expected.size()));
  EXPECT_EQ(ReadAll(*zip), expected);
  // A read across the boundary of two clusters, and reads at and past the end.
  uint8_t bytes[100];
  ASSERT_EQ(zip->ReadAt(1000, bytes, sizeof bytes), 100);
  EXPECT_TRUE(std::equal(bytes, bytes + 100, expected.begin() + 1000));
  EXPECT_EQ(zip->ReadAt(2700, bytes, sizeof bytes), 31);
  EXPECT_EQ(zip->ReadAt(2731, bytes, sizeof bytes), 0);
  EXPECT_EQ(zip->ReadAt(-1, bytes, sizeof bytes), 0);
  EXPECT_FALSE(dos->Open("A:\\GAMES"));
  EXPECT_FALSE(dos->Open("A:\\VLSDISK"));
  EXPECT_FALSE(dos->Open("A:\\*.TXT"));
  EXPECT_FALSE(dos->FileExists("A:\\DOCS"));
  EXPECT_TRUE(dos->FileExists("A:\\DOCS\\LONGFI~1.TXT"));
}

TEST(ImageDos, BrokenChainsReadShortAndACutImageFails) {
  std::unique_ptr<Dos> dos = Drive("chains");
  // Three clusters of 1 KB: the first one's entry is free, the second one's leads back.
  EXPECT_EQ(ReadAll(*dos->Open("A:\\CUT.ZIP")).size(), 1024u);
  EXPECT_EQ(ReadAll(*dos->Open("A:\\LOOP.ZIP")).size(), 2048u);
  // The bad-cluster mark and the free entry end a directory after its first cluster; the
  // loop lists both clusters once.
  EXPECT_EQ(Names(*dos, "A:\\BAD\\E3*.*", 0x37), "");
  EXPECT_EQ(Names(*dos, "A:\\FREE\\E2*.*", 0x37).size(), 10 * 8 - 1u);
  EXPECT_EQ(Names(*dos, "A:\\LOOP\\E3*.*", 0x37),
            "E30.TXT E31.TXT E32.TXT E33.TXT E34.TXT E36.TXT E37.TXT E38.TXT E39.TXT");

  std::unique_ptr<Dos> cut = Drive("cut");
  std::unique_ptr<File> big = cut->Open("A:\\BIG.DAT");
  ASSERT_TRUE(big);
  std::vector<uint8_t> buffer(5000);
  EXPECT_EQ(big->ReadAt(0, buffer.data(), buffer.size()), 2048);
  EXPECT_EQ(big->ReadAt(2048, buffer.data(), buffer.size()), -1);
  FindState state;
  FindRecord record;
  EXPECT_EQ(cut->FindFirst("A:\\LATE\\*.*", 0x37, state, record), kErrFileNotFound);
}

TEST(ImageDos, SpaceSerialAndParameterBlock) {
  std::unique_ptr<Dos> dos = Drive("floppy");
  DiskSpace space;
  ASSERT_TRUE(dos->FreeSpace('A', space));
  EXPECT_EQ(space.freeBytes, 348160u);
  EXPECT_EQ(space.totalBytes, 354u * 1024);
  EXPECT_EQ(space.clusterSize, 1024u);
  uint32_t serial = 0;
  EXPECT_TRUE(dos->VolumeSerial('A', serial));
  EXPECT_EQ(serial, 0x1234ABCDu);
  std::vector<uint8_t> dpb;
  ASSERT_TRUE(dos->DriveParameters('A', dpb));
  const std::vector<uint8_t> expected = {0,  0,    0x00, 0x02, 1, 1, 1, 0, 2, 112,  0,
                                         12, 0,    0x63, 0x01, 2, 0, 5, 0, 0, 0,    0,
                                         0,  0xFD, 0,    0,    0, 0, 0, 2, 0, 0xFF, 0xFF};
  EXPECT_EQ(dpb, expected);
  std::vector<uint8_t> sector(512);
  EXPECT_TRUE(dos->ReadSectors('A', 719, 1, sector.data()));
  EXPECT_FALSE(dos->ReadSectors('A', 719, 2, sector.data()));
  // FAT32 has no drive parameter block of the DOS 5 form.
  EXPECT_FALSE(Drive("fat32")->DriveParameters('A', dpb));
}

TEST(ImageDos, LinkedDirectoriesAreNotWalkedTwice) {
  std::vector<uint8_t> image = ImageFixtureBytes("floppy");
  // DOCS takes the clusters of GAMES (a cross-link); GAMES\OLD those of GAMES (a loop).
  size_t games = RootEntry(image, "GAMES      ");
  size_t docs = RootEntry(image, "DOCS       ");
  image[docs + 26] = image[games + 26];
  image[docs + 27] = image[games + 27];
  size_t gamesDir = (12 + (image[games + 26] - 2) * 2) * 512;
  for (size_t at = gamesDir; at < gamesDir + 1024; at += 32) {
    if (std::string(image.begin() + at, image.begin() + at + 11) == "OLD        ") {
      image[at + 26] = image[games + 26];
      image[at + 27] = image[games + 27];
    }
  }
  std::unique_ptr<Dos> dos = Drive(image);
  EXPECT_TRUE(dos->IsLinkedDirectory("A:\\GAMES\\OLD"));
  EXPECT_FALSE(dos->IsLinkedDirectory("A:\\GAMES"));
  // Once let in, a directory is not let in again, by its own path (an entry that stands twice
  // in its directory) or another.
  EXPECT_TRUE(dos->IsLinkedDirectory("A:\\GAMES"));
  EXPECT_TRUE(dos->IsLinkedDirectory("A:\\DOCS"));
  EXPECT_FALSE(Drive("floppy")->IsLinkedDirectory("A:\\DOCS"));
}

// The names find first and next give, each with its long name after a "=" where it has one.
std::string LongNames(Dos& dos, const std::string& pattern) {
  FindState state;
  FindRecord record;
  std::string out;
  for (int e = dos.FindFirst(pattern, 0x37, state, record); e == kErrNone;
       e = dos.FindNext(state, record)) {
    out += (out.empty() ? "" : "|") + record.name;
    if (!record.longName.empty()) out += "=" + record.longName;
  }
  return out;
}

TEST(ImageDos, LongNamesAreKeptOnRequest) {
  std::unique_ptr<Dos> dos = Drive("longnames");
  EXPECT_EQ(LongNames(*dos, "A:\\*.*"),
            "PLAIN.TXT|README~1.TXT|SUBFOL~1|AVERYL~1.DOC|LONGNAME.TXT|MIXEDC~1.TXT|"
            "\x9a"
            "BERCA~1.TXT|___.TXT");
  dos->KeepLongNames(true);
  // An 8.3 name in small letters has no long-name entries, only the case bits that say so.
  EXPECT_EQ(LongNames(*dos, "A:\\*.*"),
            "PLAIN.TXT|README~1.TXT=Read Me First.txt|SUBFOL~1=Sub Folder|AVERYL~1.DOC=a very long "
            "name that needs several long-name entries of thirteen characters each.document|"
            "LONGNAME.TXT=longname.txt|MIXEDC~1.TXT=mixedCase.TXT|\x9a"
            "BERCA~1.TXT=\u00dcber "
            "caf\u00e9.txt|___.TXT=\u65e5\u672c\u8a9e.txt");
  EXPECT_EQ(LongNames(*dos, "A:\\SUBFOL~1\\*.*"),
            ".|..|LONGNAME.TXT=longname.txt|DEEPER~1=Deeper Still");
  dos->KeepLongNames(false);
  EXPECT_EQ(LongNames(*dos, "A:\\SUBFOL~1\\DEEPER~1\\*.*"), ".|..|NOTESF~1.TXT");
}

TEST(ImageDos, ALongNameTypedSelectsItsEntry) {
  std::unique_ptr<Dos> dos = Drive("longnames");
  struct Case {
    const char* dir;
    const char* typed;
    const char* name;
  } cases[] = {
      {"A:\\", "Read Me First.txt", "README~1.TXT"},
      {"A:\\", "read me first.TXT", "README~1.TXT"},
      {"A:\\", "readme~1.txt", "README~1.TXT"},
      {"A:\\", "\u00fcber caf\u00e9.txt",
       "\x9a"
       "BERCA~1.TXT"},
      {"A:\\", "\u65e5\u672c\u8a9e.txt", "___.TXT"},
      {"A:\\", "longname.txt", "LONGNAME.TXT"},
      {"A:\\", "Sub Folder", "SUBFOL~1"},
      {"A:\\Sub Folder", "Deeper Still", "DEEPER~1"},
      {"A:\\SUB FOLDER\\deeper still", "Notes For Later.txt", "NOTESF~1.TXT"},
      // A long-name entry that was erased names nothing.
      {"A:\\", "Gone With The Wind.txt", ""},
      {"A:\\", "nothing.txt", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(dos->ShortNameOf(c.dir, c.typed), c.name) << c.typed;
  // Long names as components of a path, in any case, as DOS paths give them.
  std::unique_ptr<File> file = dos->Open("A:\\SUB FOLDER\\DEEPER STILL\\NOTES FOR LATER.TXT");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ReadAll(*file).size(), 44u);
  EXPECT_TRUE(dos->FileExists("A:\\READ ME FIRST.TXT"));
  EXPECT_TRUE(dos->ChangeDirectory("A:\\SUB FOLDER"));
  std::string cwd;
  ASSERT_TRUE(dos->CurrentDirectory('A', cwd));
  EXPECT_EQ(cwd, "A:\\SUBFOL~1");
  // The listing still shows the 8.3 names; an erased long-named file keeps its pieces out.
  EXPECT_EQ(Names(*dos, "A:\\READ ME FIRST.TXT", 0x37), "");
}

TEST(ImageDos, ACaseBitsNameSelectsItsEntryWhateverItsBytes) {
  std::vector<uint8_t> image = ImageFixtureBytes("longnames");
  size_t plain = RootEntry(image, "PLAIN   TXT");
  // A blank inside the stored name, and both case bits: the name is "pl ain.txt".
  image[plain + 1] = ' ';
  image[plain + 12] = 0x18;
  std::unique_ptr<Dos> dos = Drive(image);
  dos->KeepLongNames(true);
  EXPECT_EQ(LongNames(*dos, "A:\\P?AIN.TXT"), "P AIN.TXT=p ain.txt");
  EXPECT_EQ(dos->ShortNameOf("A:\\", "p ain.txt"), "P AIN.TXT");
  EXPECT_EQ(dos->ShortNameOf("A:\\", "P AIN.TXT"), "P AIN.TXT");
}

TEST(ImageDos, PiecesOfALongNameThatDoNotBelongAreLeftOut) {
  std::vector<uint8_t> image = ImageFixtureBytes("longnames");
  size_t readme = RootEntry(image, "README~1TXT");
  // The piece right before the entry carries another checksum: no long name.
  image[readme - 32 + 13] ^= 0xFF;
  std::unique_ptr<Dos> dos = Drive(image);
  dos->KeepLongNames(true);
  EXPECT_EQ(dos->ShortNameOf("A:\\", "Read Me First.txt"), "");
  EXPECT_EQ(LongNames(*dos, "A:\\README~1.TXT"), "README~1.TXT");
}

}  // namespace
}  // namespace vls::platform
