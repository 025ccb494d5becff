// Every reader over every fixture, truncated and corrupted: each run must end cleanly, its two
// passes must agree, and no member may follow the one marked last.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "inspect/archive_test_support.h"

namespace vls::inspect {
namespace {

using testing::ListBytes;

// One kind per reader.
constexpr int kReaderKinds[] = {1, 4, 5, 6, 7, 8, 9, 12, 13};

// Sorted because readdir gives no fixed order, and the corruption test draws from one random
// sequence across all files: another order would damage other bytes. A directory that cannot be
// opened gives an empty list.
std::vector<std::string> FixtureNames() {
  std::vector<std::string> names;
  DIR* dir = opendir(testing::FixtureDir().c_str());
  if (dir == nullptr) return names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    // Drops hidden entries, "." and ".." among them, and names with .sh or .py anywhere in them.
    if (name[0] != '.' && name.find(".sh") == std::string::npos &&
        name.find(".py") == std::string::npos) {
      names.push_back(name);
    }
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// Runs every reader over `bytes` and checks what a sound result is for any input.
void ExpectCleanResult(const std::vector<uint8_t>& bytes, const std::string& what) {
  // A failed ASSERT leaves only this function: the remaining kinds are skipped for this input, and
  // the calling test goes on with its next one.
  for (int kind : kReaderKinds) {
    testing::Listing counted = ListBytes(kind, bytes, true);
    testing::Listing listed = ListBytes(kind, bytes, false);
    ASSERT_TRUE(counted.members.empty()) << what << " kind " << kind;
    // The one accepted mismatch between the passes: for kind 5 the listing pass may give a single
    // error line as a member where the counting pass counts 0.
    bool errorLine = kind == 5 && listed.members.size() == 1 &&
                     listed.members[0].name == "ZipError.!!!" && counted.tally.memberCount == 0;
    ASSERT_TRUE(errorLine ||
                static_cast<int64_t>(listed.members.size()) == counted.tally.memberCount)
        << what << " kind " << kind;
    // Written as i + 1 < size because size() - 1 would wrap around on an empty list. The final
    // member may be marked or not.
    for (size_t i = 0; i + 1 < listed.members.size(); ++i) {
      ASSERT_FALSE(listed.members[i].isLast) << what << " kind " << kind << " member " << i;
    }
    for (const testing::CollectedMember& member : listed.members) {
      ASSERT_LE(member.name.size(), 79u);
      ASSERT_GE(member.size, 0);
    }
  }
}

TEST(ArchiveDamage, EveryReaderOverEveryTruncatedFixture) {
  std::vector<std::string> names = FixtureNames();
  // Without this, an unreadable fixture directory would leave the loop empty and the test would
  // pass.
  ASSERT_GE(names.size(), 30u);
  for (const std::string& name : names) {
    std::vector<uint8_t> bytes = testing::ReadFixture(name);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= std::min<size_t>(bytes.size(), 256); ++n) lengths.push_back(n);
    // After every length up to 256, 64 even steps through the file: 6400 bytes are cut at 100, 200
    // and so on, up to the whole 6400.
    for (size_t step = 1; step <= 64; ++step) lengths.push_back(bytes.size() * step / 64);
    for (size_t n : lengths) {
      std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
      ExpectCleanResult(cut, name + " cut to " + std::to_string(n));
    }
  }
}

TEST(ArchiveDamage, EveryReaderOverEveryCorruptedFixture) {
  // A fixed seed repeats the same damage on each run, so a reported variant can be reproduced
  // while the fixtures stay the same.
  std::mt19937 random(4711);
  for (const std::string& name : FixtureNames()) {
    std::vector<uint8_t> bytes = testing::ReadFixture(name);
    // An empty file has no byte to damage, and the modulo below would divide by zero.
    if (bytes.empty()) continue;
    for (int variant = 0; variant < 64; ++variant) {
      std::vector<uint8_t> damaged = bytes;
      static constexpr uint8_t kValues[] = {0x00, 0xFF, 0x7F, 0x80};
      // One to four hits, which may fall on the same byte. Odd variants write values from the
      // table, even ones arbitrary bytes: variant 6 makes 3 arbitrary hits, variant 7 makes 4 from
      // the table.
      for (int hits = 1 + variant % 4; hits > 0; --hits) {
        size_t at = random() % damaged.size();
        damaged[at] = variant % 2 ? kValues[random() % 4] : static_cast<uint8_t>(random());
      }
      ExpectCleanResult(damaged, name + " variant " + std::to_string(variant));
    }
  }
}

}  // namespace
}  // namespace vls::inspect
