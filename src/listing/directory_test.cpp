#include "listing/directory.h"

#include <gtest/gtest.h>

#include <vector>

namespace vls {
namespace {

// A drive that is no host directory, as a FAT image or a CD image is: its entries carry their
// own names (VFAT long names, ISO 9660 identifiers) while long names are kept, and it has no
// host paths.
class ImageLikeDos : public platform::Dos {
 public:
  std::vector<platform::FindRecord> entries;
  bool keep = false;

  char CurrentDrive() const override { return 'A'; }
  bool CurrentDirectory(char, std::string& out) override {
    out = "A:\\";
    return true;
  }
  bool ChangeDirectory(const std::string&) override { return false; }
  std::string FullPath(const std::string& p) override { return p; }
  int FindFirst(const std::string&, uint8_t, platform::FindState& state,
                platform::FindRecord& out) override {
    state = platform::FindState();
    for (platform::FindRecord record : entries) {
      if (!keep) record.longName.clear();
      state.matches.push_back(record);
    }
    return FindNext(state, out);
  }
  bool FreeSpace(char, platform::DiskSpace&) override { return true; }
  bool VolumeSerial(char, uint32_t&) override { return false; }
  std::unique_ptr<platform::File> Open(const std::string&) override { return nullptr; }
  bool FileExists(const std::string&) override { return false; }
  bool IsLinkedDirectory(const std::string&) override { return false; }
  void KeepLongNames(bool on) override { keep = on; }
};

// Every entry has a description, so that a comment that replaces it shows.
class DescribingInspector : public EntryInspector {
 public:
  void LoadDescriptions(const std::string&) override {}
  void FreeDescriptions() override {}
  int ArchiveKind(std::string_view) override { return 0; }
  std::string Comment(const platform::FindRecord&, const std::string&, int) override {
    return " described";
  }
  bool ShowsAsArchive(const std::string&, int) override { return false; }
  void ListMembers(const std::string&, int) override {}
};

class DirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dos.entries = {
        {platform::kAttrArchive, 0, 10, "GAMESL~1.ZIP", "Games for later.zip"},
        {platform::kAttrArchive, 0, 20, "README.TXT", "README.TXT"},
        {platform::kAttrArchive, 0, 30, "NOTES.TXT", "notes.txt"},
        {platform::kAttrArchive, 0, 40, "OLD.BAK", ""},  // no long name of its own
    };
    settings.noHeader = true;
  }
  // Lists A:\GAMES\ with the file specifications given as (DOS form, as typed).
  std::string List(const std::vector<std::pair<std::string, std::string>>& specs = {}) {
    FileSpecTable table;
    table.specs[0] = "*.*";
    table.count = 1;
    table.allNegated = false;
    for (size_t i = 0; i < specs.size(); ++i) {
      table.specs[i] = specs[i].first;
      table.hostPatterns[i] = specs[i].second;
      table.negated[i] = false;
      table.count = static_cast<int>(i + 1);
    }
    platform::Console::Options options;
    options.fd = -1;
    platform::Console console(options);
    ListingContext context{console, settings, country, language, geometry, counters, nullptr};
    EntryLineWriter lines(context);
    FrameWriter frame(context, dos);
    DescribingInspector inspector;
    if (settings.showLongNames || table.UsesOwnNames()) dos.KeepLongNames(true);
    DirectoryLister lister(dos, console, settings, table, lines, frame, counters, inspector,
                           nullptr, nullptr);
    lister.ListDirectory("A:\\GAMES\\*.*");
    console.Flush();
    return console.captured();
  }

  ImageLikeDos dos;
  Settings settings;
  CountrySettings country;
  Language language;
  DriveGeometry geometry;
  DirCounters counters;
};

TEST_F(DirectoryTest, LongNamesOfAnImageDriveStandInPlaceOfOtherComments) {
  settings.showLongNames = true;
  EXPECT_EQ(List(),
            "GAMESL~1 ZIP        10                  Games for later.zip\n"
            "README   TXT        20                  described\n"
            "NOTES    TXT        30                  notes.txt\n"
            "OLD      BAK        40                  described\n");
  settings.showLongNames = false;
  dos.keep = false;
  EXPECT_EQ(List().find("Games for later"), std::string::npos);
}

TEST_F(DirectoryTest, BareLongNamesOfADriveWithoutHostPathsKeepItsDosFolder) {
  settings.showLongNames = true;
  settings.barePathNames = settings.noFileStats = settings.leftJustifyNames = true;
  EXPECT_EQ(List(),
            "A:\\GAMES\\Games for later.zip\n"
            "A:\\GAMES\\README.TXT\n"
            "A:\\GAMES\\notes.txt\n"
            "A:\\GAMES\\OLD.BAK\n");
}

TEST_F(DirectoryTest, HostPatternsMatchTheEntriesOwnNames) {
  EXPECT_EQ(List({{"* *", "* *"}}), "GAMESL~1 ZIP        10                  described\n");
  // An entry without a name of its own is matched by its 8.3 name, case as it shows.
  EXPECT_EQ(List({{"*.BAK*", "*.BAK*"}}), "OLD      BAK        40                  described\n");
  EXPECT_EQ(List({{"*.bak*", "*.bak*"}}), "");
}

}  // namespace
}  // namespace vls
