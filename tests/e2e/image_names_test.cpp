// Long names on FAT images and the diskettes of DOS 1, as the built program lists them: a name
// typed as its long name selects its entry, in a file specification and in a path; the
// listing still shows the 8.3 names; a diskette without boot-sector parameters is read by its
// media byte. Where mtools is installed, every long name mdir shows is typed and must select
// the entry mdir gives it.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "e2e/harness.h"
#include "fixtures/images/image_fixture.h"

namespace vls_e2e {
namespace {

class ImageNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"longnames", "dos1_160", "dos1_320"}) {
      ASSERT_TRUE(vls::testing::WriteImageFixture(name, fx.root() + "/" + name + ".img"));
    }
  }
  std::string Path(const std::string& name) { return fx.root() + "/" + name + ".img"; }
  std::string Out(const std::string& image, const std::vector<std::string>& args) {
    return RunVls(args, fx.root(), {{"VLS_DRIVE_A", Path(image)}}).out;
  }
  Fixture fx;
};

TEST_F(ImageNamesTest, ALongNameTypedSelectsItsEntry) {
  EXPECT_EQ(Out("longnames", {"A:\\Read Me First.txt", "/NH", "/NF"}),
            "README~1 TXT        18 09-10-01  11:12a\n");
  EXPECT_EQ(Out("longnames", {"a:\\\u00fcber caf\u00e9.TXT", "/NH", "/NF"}),
            "\u00dcBERCA~1 TXT        16 09-10-01  11:12a\n");
  // A long name in every directory of a walk; long names as the folders of a path.
  EXPECT_EQ(Out("longnames", {"/S", "A:\\longname.txt", "/NH"}),
            "LONGNAME TXT        13 09-10-01  11:12a\n"
            "        1 File(s)         13 bytes\n"
            "                     351,232 bytes free\n"
            "\n"
            "LONGNAME TXT        24 09-10-01  11:12a\n"
            "        1 File(s)         24 bytes\n"
            "                     351,232 bytes free\n"
            "\n"
            "File not found\n");
  EXPECT_EQ(Out("longnames", {"A:\\Sub Folder\\Deeper Still", "/NF"}),
            TitleLine() +
                "\n"
                " Volume in drive A is LONGNAMES\n"
                " Directory of  A:\\SUBFOL~1\\DEEPER~1\\*.* \n"
                "\n"
                ".            <DIR>     09-10-01  11:00a\n"
                "..           <DIR>     09-10-01  11:00a\n"
                "NOTESF~1 TXT        44 09-10-01  11:12a\n");
  EXPECT_EQ(Out("longnames", {"A:\\sub folder\\deeper still\\notes for later.txt", "/NH", "/NF"}),
            "NOTESF~1 TXT        44 09-10-01  11:12a\n");
  // The erased listing shows the erased file by its 8.3 name and skips its long-name entries.
  EXPECT_EQ(Out("longnames", {"A:", "/E", "/NH", "/NF"}),
            "PLAIN    TXT        10 09-10-01  11:12a\n"
            "README~1 TXT        18 09-10-01  11:12a\n"
            "SUBFOL~1     <DIR>     09-10-01  11:00a\n"
            "AVERYL~1 DOC        91 09-10-01  11:12a\n"
            "LONGNAME TXT        13 09-10-01  11:12a\n"
            "MIXEDC~1 TXT        14 09-10-01  11:12a\n"
            "\u00dcBERCA~1 TXT        16 09-10-01  11:12a\n"
            "___      TXT        14 09-10-01  11:12a\n"
            "?ONEWI~1 TXT        23 09-10-01  11:12a Erased\n");
  // Sorted, each entry comes back from the drive with its long name.
  EXPECT_EQ(Out("longnames", {"A:", "/O:-S", "/LFN", "/NH", "/NF"}),
            "AVERYL~1 DOC        91 09-10-01  11:12a a very long name that needs several lon\n"
            "README~1 TXT        18 09-10-01  11:12a Read Me First.txt\n"
            "\u00dcBERCA~1 TXT        16 09-10-01  11:12a \u00dcber caf\u00e9.txt\n"
            "MIXEDC~1 TXT        14 09-10-01  11:12a mixedCase.TXT\n"
            "___      TXT        14 09-10-01  11:12a ___.txt\n"
            "LONGNAME TXT        13 09-10-01  11:12a longname.txt\n"
            "PLAIN    TXT        10 09-10-01  11:12a\n"
            "SUBFOL~1     <DIR>     09-10-01  11:00a Sub Folder\n");
}

TEST_F(ImageNamesTest, DiskettesOfDos1) {
  EXPECT_EQ(
      Out("dos1_160", {"A:", "/SVS"}),
      TitleLine() +
          "\n"
          " Volume in drive A has no label\n"
          " Directory of  A:\\*.* \n"
          "\n"
          "README   TXT        21 01-02-82  12:10a\n"
          "PROGRAMS ARC\u25c4\u2555    2717 03-04-83   5:06a 3 files, 4356 bytes, 37.63% saved\n"
          "a        c  \u2500\u2524       6 12-31-99  11:59p\n"
          "data     bin\u2500\u2524    3000 12-31-99  11:59p\n"
          "readme   txt\u2500\u2518    1350 03-04-21   5:06a\n"
          "        5 File(s)      2,738 bytes\n"
          "                     156,672 bytes free\n");
  // Two sectors a cluster on the double-sided diskettes, and the erased search reads them.
  EXPECT_EQ(Out("dos1_320", {"A:", "/NH", "/NEC", "/E", "/FF"}),
            "README   TXT        21 03-04-82   2:12a\n"
            "PROGRAMS ARC      2717 03-04-83   5:06a\n"
            "        2 File(s)      2,738 bytes (4,096 bytes of disk)\n"
            "                     318,464 bytes free on disk (98.7%)\n"
            "                       4,096 bytes used on disk (1.3%)\n");
}

TEST_F(ImageNamesTest, EveryLongNameMdirShowsSelectsTheEntryMdirGivesIt) {
  if (!HaveTool("mdir")) GTEST_SKIP() << "mtools not installed";
  std::string text = CommandOutput("MTOOLS_SKIP_CHECK=1 TZ=UTC LC_ALL=C.UTF-8 mdir -/ -a -i '" +
                             Path("longnames") + "' ::");
  // "NAME     EXT      SIZE DATE TIME  Long name", with "<DIR>" for the size of a folder.
  static const std::regex entry(R"(^(\S+) +(\S*) +(<DIR>|\d+) +\S+ +\S+  (.+)$)");
  static const std::regex heading(R"(^Directory for ::/(.*)$)");
  // The 8.3 name of the first line of a listing, "NAME.EXT".
  static const std::regex listed(R"(^(\S+) +(\S*) +(<DIR>|\d+) )");
  std::string folder;
  int checked = 0;
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    std::smatch m;
    if (std::regex_match(line, m, heading)) {
      folder = m[1].str();
      for (char& c : folder) c = c == '/' ? '\\' : c;
      continue;
    }
    if (!std::regex_match(line, m, entry)) continue;
    std::string shortName = m[2].str().empty() ? m[1].str() : m[1].str() + "." + m[2].str();
    std::string typed = "A:\\" + folder + (folder.empty() ? "" : "\\") + m[4].str();
    std::string out = Out("longnames", {typed, "/NH", "/NF", "/NEC"});
    std::smatch first;
    ASSERT_TRUE(std::regex_search(out, first, listed)) << typed << "\n" << out;
    if (m[3] == "<DIR>") {
      // A folder typed by its long name is listed: its own "." comes first.
      EXPECT_EQ(first[1].str(), ".") << typed;
    } else {
      EXPECT_EQ(first[2].str().empty() ? first[1].str() : first[1].str() + "." + first[2].str(),
                shortName)
          << typed;
    }
    ++checked;
  }
  EXPECT_EQ(checked, 8);
}

}  // namespace
}  // namespace vls_e2e
