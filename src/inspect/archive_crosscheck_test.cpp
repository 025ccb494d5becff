// Lists each archive that a real archiver made with that archiver's own listing command and
// compares names, sizes and dates with what the reader reports. Skipped where the tool is not
// installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "inspect/archive_test_support.h"
#include "inspect/reading_loop.h"
#include "inspect/zip.h"

namespace vls::inspect {
namespace {

// One member as a tool lists it; a second of -1 means the tool shows minutes only.
struct ToolMember {
  std::string name;
  int64_t size = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = -1;
};

bool HaveTool(const std::string& tool) {
  return std::system(("command -v " + tool + " > /dev/null 2>&1").c_str()) == 0;
}

std::vector<std::string> ToolLines(const std::string& command) {
  std::vector<std::string> lines;
  FILE* pipe = popen(("cd '" + testing::FixtureDir() + "' && TZ=UTC " + command).c_str(), "r");
  if (pipe == nullptr) return lines;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    std::string line = buffer;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
  }
  pclose(pipe);
  return lines;
}

int FullYear(int twoDigits) { return twoDigits < 80 ? 2000 + twoDigits : 1900 + twoDigits; }

// zipinfo lines: "-rw-r--r--  3.0 unx  1350 tx defN 20210304.050608 readme.txt".
std::vector<ToolMember> ZipinfoMembers(const std::string& archive) {
  std::vector<ToolMember> members;
  for (const std::string& line : ToolLines("unzip -Z -T " + archive)) {
    std::istringstream in(line);
    std::string mode, version, os, type, method, stamp;
    ToolMember m;
    if (!(in >> mode >> version >> os >> m.size >> type >> method >> stamp)) continue;
    if (mode.size() != 10 || stamp.size() != 15) continue;
    std::getline(in >> std::ws, m.name);
    std::sscanf(stamp.c_str(), "%4d%2d%2d.%2d%2d%2d", &m.year, &m.month, &m.day, &m.hour, &m.minute,
                &m.second);
    members.push_back(m);
  }
  return members;
}

// lsar lines: "  0. -----    600  95.3%  Most  2021-03-04 05:06  readme.txt".
std::vector<ToolMember> LsarMembers(const std::string& archive) {
  std::vector<ToolMember> members;
  for (const std::string& line : ToolLines("lsar -l " + archive)) {
    std::istringstream in(line);
    std::string index, flags, ratio, mode, date, time;
    ToolMember m;
    if (!(in >> index >> flags >> m.size >> ratio >> mode >> date >> time)) continue;
    if (index.empty() || index.back() != '.') continue;
    std::getline(in >> std::ws, m.name);
    std::sscanf(date.c_str(), "%d-%d-%d", &m.year, &m.month, &m.day);
    std::sscanf(time.c_str(), "%d:%d", &m.hour, &m.minute);
    members.push_back(m);
  }
  return members;
}

// arj lines: "readme.txt   600   28 0.047 21-03-04 05:06:08 -rw-r--r-- ---   1".
std::vector<ToolMember> ArjMembers(const std::string& archive) {
  std::vector<ToolMember> members;
  bool inside = false;
  for (const std::string& line : ToolLines("arj l " + archive)) {
    if (line.rfind("------------", 0) == 0) {
      inside = !inside;
      continue;
    }
    if (!inside) continue;
    std::istringstream in(line);
    std::string ratio, date, time;
    int64_t packed = 0;
    ToolMember m;
    if (!(in >> m.name >> m.size >> packed >> ratio >> date >> time)) continue;
    int yy = 0;
    std::sscanf(date.c_str(), "%d-%d-%d", &yy, &m.month, &m.day);
    m.year = FullYear(yy);
    std::sscanf(time.c_str(), "%d:%d:%d", &m.hour, &m.minute, &m.second);
    members.push_back(m);
  }
  return members;
}

// arc lines: "a.c   6   --   0%   6  31 Dec 99  11:59p  c270".
std::vector<ToolMember> ArcMembers(const std::string& archive) {
  static const std::string kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  std::vector<ToolMember> members;
  for (const std::string& line : ToolLines("arc v " + archive)) {
    std::istringstream in(line);
    std::string stowage, factor, month, time, crc;
    int64_t now = 0;
    int yy = 0;
    ToolMember m;
    if (!(in >> m.name >> m.size >> stowage >> factor >> now >> m.day >> month >> yy >> time >>
          crc)) {
      continue;
    }
    size_t at = kMonths.find(month);
    if (at == std::string::npos || time.size() < 5) continue;
    m.month = static_cast<int>(at / 3) + 1;
    m.year = FullYear(yy);
    char half = 'a';
    std::sscanf(time.c_str(), "%d:%d%c", &m.hour, &m.minute, &half);
    m.hour = m.hour % 12 + (half == 'p' ? 12 : 0);
    members.push_back(m);
  }
  return members;
}

void ExpectSameMembers(int kind, const std::string& archive, std::vector<ToolMember> tool,
                       bool zipNames) {
  SCOPED_TRACE(archive);
  testing::ScopedUtc utc;
  testing::Listing listing = testing::ListFixture(kind, archive);
  ASSERT_FALSE(tool.empty());
  ASSERT_EQ(listing.members.size(), tool.size());
  for (size_t i = 0; i < tool.size(); ++i) {
    const testing::CollectedMember& member = listing.members[i];
    const ToolMember& t = tool[i];
    SCOPED_TRACE(t.name);
    // The ZIP reader takes the first 255 bytes of a name, then splits them.
    EXPECT_EQ(member.name, zipNames ? ZipMemberName(t.name.substr(0, 255), true) : t.name);
    EXPECT_EQ(member.size, t.size);
    uint32_t time = member.time;
    EXPECT_EQ(static_cast<int>(time >> 25) + 1980, t.year);
    EXPECT_EQ(static_cast<int>(time >> 21) & 15, t.month);
    EXPECT_EQ(static_cast<int>(time >> 16) & 31, t.day);
    EXPECT_EQ(static_cast<int>(time >> 11) & 31, t.hour);
    EXPECT_EQ(static_cast<int>(time >> 5) & 63, t.minute);
    if (t.second >= 0) {
      EXPECT_EQ(static_cast<int>(time & 31) * 2, t.second);
    }
  }
}

TEST(ArchiveCrossCheck, ZipArchivesAgainstZipinfo) {
  if (!HaveTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  for (const char* archive : {"plain.zip", "descriptor.zip", "sfx.zip", "sfx-adjusted.zip",
                              "longname.zip", "sevenzip.zip"}) {
    ExpectSameMembers(5, archive, ZipinfoMembers(archive), true);
  }
}

TEST(ArchiveCrossCheck, ZipArchivesAgainstLsar) {
  if (!HaveTool("lsar")) GTEST_SKIP() << "lsar is not installed";
  for (const char* archive : {"plain.zip", "sevenzip.zip"}) {
    ExpectSameMembers(5, archive, LsarMembers(archive), true);
  }
}

TEST(ArchiveCrossCheck, ArjArchivesAgainstArj) {
  if (!HaveTool("arj")) GTEST_SKIP() << "arj is not installed";
  for (const char* archive : {"plain.arj", "extended.arj"}) {
    ExpectSameMembers(12, archive, ArjMembers(archive), false);
  }
}

TEST(ArchiveCrossCheck, ArcArchiveAgainstArc) {
  if (!HaveTool("arc")) GTEST_SKIP() << "arc is not installed";
  ExpectSameMembers(1, "plain.arc", ArcMembers("plain.arc"), false);
}

}  // namespace
}  // namespace vls::inspect
