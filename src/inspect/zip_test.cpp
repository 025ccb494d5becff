#include "inspect/zip.h"

#include <gtest/gtest.h>

#include "inspect/archive_test_support.h"

namespace vls::inspect {
namespace {

using testing::Dos;
using testing::ExpectMembers;
using testing::ListBytes;
using testing::ListFixture;
using testing::ReadFixture;

constexpr int kZip = 5;

const std::vector<testing::ExpectedMember> kPlainMembers = {
    {"readme.txt", 1350, Dos(2021, 3, 4, 5, 6, 8), false},
    {"a.c", 6, Dos(1999, 12, 31, 23, 59, 58), false},
    {"data.bin", 3000, Dos(1999, 12, 31, 23, 59, 58), false},
    {"docs", 0, Dos(2010, 6, 15, 12, 0, 0), false},
    {"longfile.htm", 1350, Dos(2021, 3, 4, 5, 6, 8), true},
};

// Archives that today's tools write in ways the local-header scan cannot follow all reach their
// central directory through the end record, and list like the plain one.
TEST(ZipReader, ListsEveryWayTheCentralDirectoryIsReached) {
  for (const char* name : {"plain.zip", "sfx.zip", "sfx-adjusted.zip"}) {
    SCOPED_TRACE(name);
    ExpectMembers(ListFixture(kZip, name), kPlainMembers, 'z');
  }
  testing::Listing described = ListFixture(kZip, "descriptor.zip");
  ExpectMembers(described,
                {{"readme.txt", 1350, Dos(2021, 3, 4, 5, 6, 8), false},
                 {"a.c", 6, Dos(1999, 12, 31, 23, 59, 58), false},
                 {"data.bin", 3000, Dos(1999, 12, 31, 23, 59, 58), true}},
                'z');
}

TEST(ZipReader, SizesAfterTheDataSendTheScanToTheEndRecord) {
  // The first member is a stored ZIP; its own headers must not be taken for the archive's.
  ExpectMembers(ListFixture(kZip, "streamed-nested.zip"),
                {{"BUNDLE.ZIP", 324, Dos(2020, 1, 2, 3, 4, 6), false},
                 {"NOTE.TXT", 4, Dos(2020, 1, 2, 3, 4, 6), true}},
                'z');
}

TEST(ZipReader, CountingPassTalliesWithoutLines) {
  testing::Listing counted = ListFixture(kZip, "plain.zip", true);
  EXPECT_TRUE(counted.members.empty());
  EXPECT_EQ(counted.tally.memberCount, 5);
  EXPECT_EQ(counted.tally.memberBytes, 1350 + 6 + 3000 + 0 + 1350);
}

TEST(ZipReader, LongNameIsCutAndTheNextHeaderStillFound) {
  ExpectMembers(ListFixture(kZip, "longname.zip"),
                {{"ffffffff", 5, Dos(2005, 5, 5, 5, 5, 4), false},
                 {"a.c", 6, Dos(1999, 12, 31, 23, 59, 58), true}},
                'z');
}

TEST(ZipReader, EmptyArchiveListsNothingAndNoError) {
  testing::Listing listing = ListFixture(kZip, "empty.zip");
  EXPECT_TRUE(listing.members.empty());
  EXPECT_TRUE(listing.messages.empty());
}

TEST(ZipReader, NotAZipGivesOneErrorMemberInTheListingPassOnly) {
  std::vector<uint8_t> text(200, 'x');
  ExpectMembers(ListBytes(kZip, text), {{"ZipError.!!!", 0, 0, true}}, 'z');
  testing::Listing counted = ListBytes(kZip, text, true);
  EXPECT_EQ(counted.tally.memberCount, 0);
  EXPECT_TRUE(counted.members.empty());
}

TEST(ZipReader, CentralDirectoryCutShortKeepsTheMembersBeforeTheCut) {
  std::vector<uint8_t> bytes = ReadFixture("plain.zip");
  // Drop the end record and part of the last central header.
  bytes.resize(bytes.size() - 22 - 30);
  testing::Listing listing = ListBytes(kZip, bytes);
  ASSERT_EQ(listing.members.size(), 4u);
  EXPECT_TRUE(listing.members.back().isLast);
  // Without its end record the central directory still ends at the end of the file.
  bytes = ReadFixture("plain.zip");
  bytes.resize(bytes.size() - 22);
  EXPECT_EQ(ListBytes(kZip, bytes).members.size(), 5u);
}

TEST(ZipReader, NamesAreSplitAtSlashesAndBackslashes) {
  struct Case {
    const char* stored;
    bool utf8;
    const char* shown;
  } cases[] = {{"A\\B\\C.DAT", false, "C.DAT"},
               {"A/B/C.DAT", false, "C.DAT"},
               {"DOCS/README.TXT", false, "README.TXT"},
               {"pip/__init__.py", false, "__init__.py"},
               {"org/thread/", false, "thread"},
               {"/", false, ""},
               {"PROGRAM.TAR.Z", false, "PROGRAM.TAR"},
               {"LONGNAMEFILE", false, "LONGNAME"},
               {"MAKEFILE.LONG", false, "MAKEFILE.LON"},
               // UTF-8 names become code page 437 as host names do; others stay bytes.
               {"caf\xC3\xA9.txt", true, "caf\x82.txt"},
               {"caf\xC3\xA9.txt", false, "caf\xC3\xA9.txt"},
               {"na\xC3\xAFve/\xE6\x97\xA5.doc", true, "_.doc"},
               {"DOS\\CAF\x82.TXT", false, "CAF\x82.TXT"}};
  for (const Case& c : cases) EXPECT_EQ(ZipMemberName(c.stored, c.utf8), c.shown) << c.stored;
}

TEST(ZipReader, Zip64SizesAndDirectoryAreFollowed) {
  ExpectMembers(ListFixture(kZip, "zip64.zip"),
                {{"huge.bin", int64_t{5} * 1024 * 1024 * 1024, Dos(2024, 2, 29, 12, 30, 0), true}},
                'z');
  // ZIP64 records behind a program whose length no offset counts: the zip64 end record is
  // found where it stands, and the central directory by the same shift.
  ExpectMembers(ListFixture(kZip, "zip64-sfx.zip"),
                {{"readme.txt", 540, Dos(2022, 12, 24, 18, 30, 0), false},
                 {"caf\x82.txt", 9, Dos(2022, 12, 24, 18, 30, 0), true}},
                'z');
}

// Which name a member goes by: the Unicode Path block when its CRC fits the stored name, the
// stored name as UTF-8 where Unix or macOS made it and it is UTF-8, else code page 437.
TEST(ZipReader, NamesAsTheToolsThatMadeThemMeantThem) {
  struct Case {
    const char* fixture;
    std::vector<std::string> names;   // as shown
    std::vector<std::string> stored;  // as /LFN shows them
  } cases[] = {
      {"utf8-unix.zip",
       {"caf\x82.txt", "src", "na\x8Bve r\x82.htm"},
       {"caf\x82.txt", "src/", "src/na\x8Bve r\x82sum\x82.html"}},
      {"cp437-unix.zip", {"caf\x82.txt"}, {"caf\x82.txt"}},
      {"unicode-path.zip",
       {"caf\x82 cr\x8A.txt", "RENAMED.TXT"},
       {"caf\x82 cr\x8Ame.txt", "RENAMED.TXT"}},
  };
  for (const Case& c : cases) {
    testing::Listing listing = ListFixture(kZip, c.fixture);
    std::vector<std::string> names, stored;
    for (const auto& m : listing.members) {
      names.push_back(m.name);
      stored.push_back(m.stored);
    }
    EXPECT_EQ(names, c.names) << c.fixture;
    EXPECT_EQ(stored, c.stored) << c.fixture;
  }
  // A Unicode Path block names the member only with version 1 and the CRC-32 of the whole
  // stored name; one cut short, of another version or with another CRC is passed over.
  auto extra = [](uint8_t version, uint32_t crc, const std::string& name, size_t cut = 0) {
    std::string data = std::string(1, static_cast<char>(version));
    for (int i = 0; i < 4; ++i) data += static_cast<char>(crc >> (8 * i));
    data += name;
    std::string field = "\x75\x70";
    field += static_cast<char>(data.size());
    field += '\0';
    field += data.substr(0, data.size() - cut);
    return std::vector<uint8_t>(field.begin(), field.end());
  };
  constexpr uint32_t kCafeCrc = 0x5C624632;  // CRC-32 of "CAFE.TXT"
  struct Block {
    std::vector<uint8_t> bytes;
    bool whole;
    const char* name;
  } blocks[] = {
      {extra(1, kCafeCrc, "caf\xC3\xA9.txt"), true, "caf\x82.txt"},
      {extra(1, kCafeCrc, "caf\xC3\xA9.txt"), false, "CAFE.TXT"},  // the stored name was cut
      {extra(1, kCafeCrc + 1, "caf\xC3\xA9.txt"), true, "CAFE.TXT"},
      {extra(2, kCafeCrc, "caf\xC3\xA9.txt"), true, "CAFE.TXT"},
      {extra(1, kCafeCrc, "caf\xC3\xA9.txt", 12), true, "CAFE.TXT"},
  };
  for (const Block& b : blocks) {
    EXPECT_EQ(ZipStoredName("CAFE.TXT", 0, 0, ByteView(b.bytes.data(), b.bytes.size()), b.whole),
              b.name);
  }
  ByteView none;
  EXPECT_EQ(ZipStoredName("caf\xC3\xA9", 0, 0x0300, none, true), "caf\x82");
  EXPECT_EQ(ZipStoredName("caf\xC3\xA9", 0, 0x1300, none, true), "caf\x82");
  EXPECT_EQ(ZipStoredName("caf\xC3\xA9", 0, 0x0000, none, true), "caf\xC3\xA9");
  EXPECT_EQ(ZipStoredName("caf\xC3\xA9", 0x0800, 0x0000, none, true), "caf\x82");
  EXPECT_EQ(ZipStoredName("caf\xE9", 0, 0x0300, none, true), "caf\xE9");
}

}  // namespace
}  // namespace vls::inspect
