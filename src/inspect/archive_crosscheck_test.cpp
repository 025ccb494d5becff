// Lists each archive that a real archiver made with that archiver's own listing command and
// compares names, sizes and dates with what the reader reports. Skipped where the tool is not
// installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "inspect/archive_test_support.h"
#include "inspect/rar.h"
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

// bsdtar's escapes in names: "\\" for a backslash, "\ooo" for a byte it would not print.
std::string Unescaped(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\' && i + 1 < name.size() && name[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] >= '0' && name[i + 1] <= '3') {
      out += static_cast<char>(std::stoi(name.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      out += name[i];
    }
  }
  return out;
}

// bsdtar -tv lines: "-rw-r--r--  0 0      0        1350 Mar  4  2021 readme.txt". Dates
// older than half a year show the year and no time; newer ones the time and no year.
std::vector<ToolMember> BsdtarMembers(const std::string& archive) {
  static const std::string kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  std::vector<ToolMember> members;
  for (const std::string& line :
       ToolLines("LC_ALL=C.UTF-8 bsdtar -tvf " + archive + " 2>/dev/null")) {
    std::istringstream in(line);
    std::string mode, links, uid, gid, month, yearOrTime;
    ToolMember m;
    if (!(in >> mode >> links >> uid >> gid >> m.size >> month >> m.day >> yearOrTime)) continue;
    size_t at = kMonths.find(month);
    if (mode.size() != 10 || at == std::string::npos) continue;
    m.month = static_cast<int>(at / 3) + 1;
    if (yearOrTime.find(':') == std::string::npos) {
      m.year = std::stoi(yearOrTime);
      m.hour = m.minute = -1;
    } else {
      m.year = -1;
      std::sscanf(yearOrTime.c_str(), "%d:%d", &m.hour, &m.minute);
    }
    std::getline(in >> std::ws, m.name);
    m.name = Unescaped(m.name);
    members.push_back(m);
  }
  return members;
}

// lsar -L blocks: "  Name: docs/readme.txt", "  Size: 1.35 KB (1350 bytes)" (none for a folder
// or a size it does not know), "  Last modified: 2021-03-04 05:06:08 +0000" (none without a
// time).
std::vector<ToolMember> LsarLongMembers(const std::string& archive) {
  std::vector<ToolMember> members;
  auto value = [](const std::string& line) {
    size_t colon = line.find(':');
    size_t start = line.find_first_not_of(' ', colon + 1);
    return start == std::string::npos ? std::string() : line.substr(start);
  };
  for (const std::string& line : ToolLines("lsar -L " + archive + " 2>/dev/null")) {
    if (line.rfind("  Name:", 0) == 0) {
      ToolMember m;
      m.name = value(line);
      m.year = -1;
      members.push_back(m);
    } else if (members.empty()) {
      continue;
    } else if (line.rfind("  Size:", 0) == 0) {
      std::string v = value(line);
      size_t open = v.find('(');
      members.back().size = std::stoll(open == std::string::npos ? v : v.substr(open + 1));
    } else if (line.rfind("  Last modified:", 0) == 0) {
      ToolMember& m = members.back();
      std::sscanf(value(line).c_str(), "%d-%d-%d %d:%d:%d", &m.year, &m.month, &m.day, &m.hour,
                  &m.minute, &m.second);
    }
  }
  return members;
}

// Compares one member with a tool's view of it, `name` being the name the reader should give
// it. A date the tool does not show (month 0) is not compared, nor the year, the time or the
// seconds where the tool leaves them out (-1).
void ExpectSameMember(const testing::CollectedMember& member, const ToolMember& t,
                      const std::string& name) {
  SCOPED_TRACE(t.name);
  EXPECT_EQ(member.name, name);
  EXPECT_EQ(member.size, t.size);
  if (t.month == 0) return;
  uint32_t time = member.time;
  if (t.year >= 0) {
    EXPECT_EQ(static_cast<int>(time >> 25) + 1980, t.year);
  }
  EXPECT_EQ(static_cast<int>(time >> 21) & 15, t.month);
  EXPECT_EQ(static_cast<int>(time >> 16) & 31, t.day);
  if (t.hour >= 0) {
    EXPECT_EQ(static_cast<int>(time >> 11) & 31, t.hour);
    EXPECT_EQ(static_cast<int>(time >> 5) & 63, t.minute);
  }
  if (t.second >= 0) {
    EXPECT_EQ(static_cast<int>(time & 31) * 2, t.second / 2 * 2);
  }
}

void ExpectSameMembers(int kind, const std::string& archive, std::vector<ToolMember> tool,
                       bool zipNames) {
  SCOPED_TRACE(archive);
  testing::ScopedUtc utc;
  testing::Listing listing = testing::ListFixture(kind, archive);
  ASSERT_FALSE(tool.empty());
  ASSERT_EQ(listing.members.size(), tool.size());
  for (size_t i = 0; i < tool.size(); ++i) {
    // The ZIP reader takes the first 255 bytes of a name, then splits them.
    const std::string& name = tool[i].name;
    ExpectSameMember(listing.members[i], tool[i],
                     zipNames ? ZipMemberName(name.substr(0, 255), true) : name);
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

// How far a tool and the reader get through a RAR fixture: as far as each other; or the tool
// further, reading on past damage that ends the listing; or the reader further, where the
// tool stops at what it does not support (a size marked unknown, a header of a type it does not
// know that carries data).
enum class Reach { same, toolFurther, readerFurther };

struct RarFixture {
  const char* name;
  Reach reach;
};

// Names as the tools give them (whole paths, in UTF-8) become what the reader shows: the last
// part of the path in code page 437, cut to the line writer's 79 characters.
void ExpectSameRarMembers(const RarFixture& fixture, const std::vector<ToolMember>& tool) {
  SCOPED_TRACE(fixture.name);
  testing::ScopedUtc utc;
  testing::Listing listing = testing::ListFixture(13, fixture.name);
  ASSERT_FALSE(listing.members.empty());
  size_t ours = listing.members.size();
  switch (fixture.reach) {
    case Reach::same:
      ASSERT_EQ(ours, tool.size());
      break;
    case Reach::toolFurther:
      ASSERT_LT(ours, tool.size());
      break;
    case Reach::readerFurther:
      ASSERT_GT(ours, tool.size());
      break;
  }
  for (size_t i = 0; i < std::min(ours, tool.size()); ++i) {
    ExpectSameMember(listing.members[i], tool[i], RarMemberName(tool[i].name, true).substr(0, 79));
  }
}

// Every RAR fixture with members but the second volumes of split files, which bsdtar lists
// without the file that continues there.
TEST(ArchiveCrossCheck, RarArchivesAgainstBsdtar) {
  if (!HaveTool("bsdtar")) GTEST_SKIP() << "bsdtar is not installed";
  const RarFixture fixtures[] = {
      {"four-plain.rar", Reach::same},
      {"four-names.rar", Reach::same},
      {"four-large.rar", Reach::same},
      {"four-service.rar", Reach::same},
      {"four-old.rar", Reach::same},
      {"four-split.part1.rar", Reach::same},
      {"four-split.part2.rar", Reach::same},
      {"four-pastend.rar", Reach::same},
      {"four-cut.rar", Reach::same},
      {"four-badsize.rar", Reach::same},
      {"five-plain.rar", Reach::same},
      {"five-names.rar", Reach::same},
      {"five-service.rar", Reach::same},
      {"five-split.part1.rar", Reach::same},
      {"five-padded.rar", Reach::same},
      {"five-pastend.rar", Reach::same},
      {"five-cut.rar", Reach::same},
      {"five-badsize.rar", Reach::same},
      {"five-longvint.rar", Reach::same},
      {"five-large.rar", Reach::readerFurther},
      {"five-unknown.rar", Reach::readerFurther},
  };
  for (const RarFixture& f : fixtures) ExpectSameRarMembers(f, BsdtarMembers(f.name));
  // bsdtar shows a RAR 5 member without any time at the start of Unix time; the reader at
  // the first DOS day. Only the name and size are compared.
  std::vector<ToolMember> timeless = BsdtarMembers("five-notime.rar");
  ASSERT_EQ(timeless.size(), 1u);
  timeless[0].month = 0;
  ExpectSameRarMembers({"five-notime.rar", Reach::same}, timeless);
}

// The same against lsar, but for the RAR 5 fixture of sizes past 4 GiB, which lsar cuts to
// 32 bits, and the split volumes after the first, which lsar lists as the whole set.
TEST(ArchiveCrossCheck, RarArchivesAgainstLsar) {
  if (!HaveTool("lsar")) GTEST_SKIP() << "lsar is not installed";
  const RarFixture fixtures[] = {
      {"four-plain.rar", Reach::same},
      {"four-names.rar", Reach::same},
      {"four-large.rar", Reach::same},
      {"four-service.rar", Reach::same},
      {"four-old.rar", Reach::same},
      {"four-split.part1.rar", Reach::same},
      {"four-pastend.rar", Reach::same},
      {"four-cut.rar", Reach::same},
      {"four-badsize.rar", Reach::toolFurther},
      {"five-plain.rar", Reach::same},
      {"five-names.rar", Reach::same},
      {"five-service.rar", Reach::same},
      {"five-unknown.rar", Reach::same},
      {"five-split.part1.rar", Reach::same},
      {"five-padded.rar", Reach::same},
      {"five-pastend.rar", Reach::same},
      {"five-cut.rar", Reach::same},
      {"five-badsize.rar", Reach::toolFurther},
      {"five-longvint.rar", Reach::same},
      {"five-notime.rar", Reach::same},
  };
  for (const RarFixture& f : fixtures) ExpectSameRarMembers(f, LsarLongMembers(f.name));
}

}  // namespace
}  // namespace vls::inspect
