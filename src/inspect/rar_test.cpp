#include "inspect/rar.h"

#include <gtest/gtest.h>

#include "inspect/archive_test_support.h"

namespace vls::inspect {
namespace {

using testing::Dos;
using testing::ExpectMembers;
using testing::ListBytes;
using testing::ListFixture;
using testing::ReadFixture;

constexpr int kRar = 13;
constexpr int64_t kFiveGiB = int64_t{5} << 30;
constexpr uint32_t kFirstDay = Dos(1980, 1, 1, 0, 0, 0);
constexpr uint32_t kT1 = Dos(2021, 3, 4, 5, 6, 8);
constexpr uint32_t kT2 = Dos(1999, 12, 31, 23, 59, 58);
constexpr uint32_t kT3 = Dos(2010, 6, 15, 12, 0, 0);
constexpr uint32_t kT4 = Dos(2022, 12, 24, 18, 30, 0);

// See make_rar.py for how each fixture is built.
struct FixtureCase {
  const char* name;
  std::vector<testing::ExpectedMember> members;
};

const FixtureCase kCases[] = {
    // Stored members and a folder; RAR 5 times in both forms and in the main fields.
    {"four-plain.rar",
     {{"readme.txt", 1350, kT1},
      {"a.c", 6, kT2},
      {"docs", 0, kT3},
      {"longfilename.html", 120, kT1, true}}},
    {"five-plain.rar",
     {{"readme.txt", 1350, kT1},
      {"a.c", 6, kT2},
      {"docs", 0, kT3},
      {"longfilename.html", 120, kT1, true}}},
    // UTF-8 from Unix, the OEM part of a Unicode name, a Unicode name that is UTF-8 alone;
    // characters code page 437 lacks become "_".
    {"four-names.rar",
     {{"caf\x82.txt", 6, kT4},
      {"na\x8bve", 0, kT4},
      {"\x81"
       "ber.txt",
       6, kT4},
      {"Cr\x8ame.txt", 6, kT4},
      {"EURO_.TXT", 6, kT4},
      {"plain.txt", 6, kT4},
      {"\xA5"
       "and\xA3.txt",
       6, kT4, true}}},
    {"five-names.rar",
     {{"caf\x82.txt", 6, kT4},
      {"na\x8bve", 0, kT4},
      {"EURO_.txt", 6, kT4},
      {"path.txt", 6, kT4},
      {std::string(79, 'x'), 6, kT4, true}}},
    // Sizes past 4 GiB; a RAR 5 size marked unknown.
    {"four-large.rar", {{"huge.iso", kFiveGiB, kT1}, {"after.txt", 6, kT1, true}}},
    {"five-large.rar", {{"huge.iso", kFiveGiB, kT1}, {"stream.bin", 0, kT1, true}}},
    // Service headers, old-style blocks and unknown headers are stepped over; the last file
    // before the end is the last member, whatever follows it.
    {"four-service.rar", {{"readme.txt", 1350, kT1}, {"a.c", 6, kT2, true}}},
    {"five-service.rar", {{"readme.txt", 1350, kT1}, {"a.c", 6, kT2, true}}},
    {"five-unknown.rar", {{"readme.txt", 1350, kT1}, {"a.c", 6, kT2, true}}},
    {"four-old.rar", {{"README.TXT", 1350, kT1}, {"A.C", 6, kT2, true}}},
    // Each volume lists the split file as its own header shows it.
    {"four-split.part1.rar", {{"a.c", 6, kT2}, {"readme.txt", 1350, kT1, true}}},
    {"four-split.part2.rar", {{"readme.txt", 1350, kT1, true}}},
    {"five-split.part1.rar", {{"a.c", 6, kT2}, {"readme.txt", 1350, kT1, true}}},
    {"five-split.part2.rar", {{"readme.txt", 1350, kT1, true}}},
    {"five-notime.rar", {{"timeless.txt", 6, kFirstDay, true}}},
    {"five-padded.rar", {{"a.c", 6, kT2, true}}},
    // A whole header whose data runs past the end is listed, and ends the listing.
    {"four-pastend.rar", {{"readme.txt", 1350, kT1}, {"cut.txt", 1350, kT1, true}}},
    {"five-pastend.rar", {{"readme.txt", 1350, kT1}, {"cut.txt", 1350, kT2, true}}},
    // Damage ends the listing; what was read before it stays.
    {"four-badsize.rar", {{"readme.txt", 1350, kT1, true}}},
    {"four-cut.rar", {{"readme.txt", 1350, kT1, true}}},
    {"five-badsize.rar", {{"readme.txt", 1350, kT1, true}}},
    {"five-cut.rar", {{"readme.txt", 1350, kT1, true}}},
    {"five-longvint.rar", {{"readme.txt", 1350, kT1, true}}},
};

TEST(RarReader, ListsEveryFixture) {
  testing::ScopedUtc utc;
  for (const FixtureCase& c : kCases) {
    SCOPED_TRACE(c.name);
    testing::Listing listing = ListFixture(kRar, c.name);
    ExpectMembers(listing, c.members, 'r');
    EXPECT_TRUE(listing.messages.empty());
    testing::Listing counted = ListFixture(kRar, c.name, true);
    EXPECT_TRUE(counted.members.empty());
    int64_t bytes = 0;
    for (const auto& m : c.members) bytes += m.size;
    EXPECT_EQ(counted.tally.memberCount, static_cast<int64_t>(c.members.size()));
    EXPECT_EQ(counted.tally.memberBytes, bytes);
  }
}

TEST(RarReader, EncryptedHeadersGiveOneMessageInEachPass) {
  for (const char* name : {"four-encrypted.rar", "five-encrypted.rar"}) {
    SCOPED_TRACE(name);
    for (bool countMode : {true, false}) {
      testing::Listing listing = ListFixture(kRar, name, countMode);
      EXPECT_TRUE(listing.members.empty());
      EXPECT_EQ(listing.tally.memberCount, 0);
      EXPECT_EQ(listing.messages, std::vector<std::string>{"Encrypted archive, no members listed"});
    }
  }
}

TEST(RarReader, NoSignatureAtTheStartListsNothing) {
  std::vector<uint8_t> plain = ReadFixture("four-plain.rar");
  std::vector<uint8_t> shifted(1, 'M');
  shifted.insert(shifted.end(), plain.begin(), plain.end());
  for (const auto& bytes : {shifted, std::vector<uint8_t>{'R', 'a', 'r', '!'},
                            std::vector<uint8_t>(plain.begin(), plain.begin() + 7)}) {
    testing::Listing listing = ListBytes(kRar, bytes);
    EXPECT_TRUE(listing.members.empty());
    EXPECT_TRUE(listing.messages.empty());
  }
}

TEST(RarReader, MemberNames) {
  struct Case {
    const char* stored;
    bool utf8;
    std::string shown;
  } cases[] = {
      {"a\\b\\c.dat", false, "c.dat"},
      {"a/b/c.dat", false, "c.dat"},
      {"mixed/path\\name.txt", false, "name.txt"},
      {"folder/", false, "folder"},
      {"plain", false, "plain"},
      {"\\", false, ""},
      {"caf\xC3\xA9", true, "caf\x82"},
      {"caf\x82", false, "caf\x82"},
  };
  for (const Case& c : cases) EXPECT_EQ(RarMemberName(c.stored, c.utf8), c.shown) << c.stored;
  EXPECT_EQ(RarMemberName("d/" + std::string(300, 'n'), false), std::string(255, 'n'));
}

}  // namespace
}  // namespace vls::inspect
