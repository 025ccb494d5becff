/*
 * Tests the colour table at three levels: names to numbers, file text to looked-up colours, and
 * the whole load with its error messages. The parsing tests go through Parse, which upper-cases
 * the text as LoadColourFile does. The loading tests replace the drive with OneFileDos and go
 * through Load, which turns the exception that ends a run into a string to compare.
 */
#include "present/colours.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/run_exit.h"
#include "util/text.h"

namespace vls {
namespace {

// 7 is also what ColourTable's defaults hold before any parse, so
// TheDefaultsStartAsTheScreensColour uses 3 and 5 to show that the argument counts.
constexpr int kStart = 7;

// ColourNumber knows upper-case names only, so the text is converted first. `loaded` stays false
// here; lookups do not consult it.
ColourTable Parse(const std::string& text) {
  ColourTable table;
  ParseColourText(UpperText(text), kStart, table);
  return table;
}

TEST(ColoursTest, ColourNamesByTheirFirstFourLetters) {
  // "LGREY" is cut to "LGRE" and so gives 10, light green, while "GREY" matches nothing. The last
  // entries show that neither a leading blank nor lower case is forgiven.
  const std::vector<std::pair<std::string, int>> cases = {
      {"BLACK", 0},    {"BLUE", 1},   {"GREEN", 2},   {"CYAN", 3},      {"RED", 4},
      {"MAGENTA", 5},  {"BROWN", 6},  {"LGRAY", 7},   {"GRAY", 8},      {"LBLUE", 9},
      {"LGREEN", 10},  {"LCYAN", 11}, {"LRED", 12},   {"LMAGENTA", 13}, {"YELLOW", 14},
      {"WHITE", 15},   {"LMAG", 13},  {"LMAGIC", 13}, {"LGREY", 10},    {"GREY", -1},
      {"REDDISH", -1}, {"RE", -1},    {"", -1},       {" RED", -1},     {"red", -1},
  };
  for (const auto& [name, number] : cases) EXPECT_EQ(ColourNumber(name), number) << name;
}

TEST(ColoursTest, TheHelpExampleInAnyLetterCase) {
  ColourTable t = Parse(
      "Default File lgray\r\ndefault dir  LBLUE\r\n*.exe lred\r\n*.BAK gray\r\n*.ZIP lmagenta");
  EXPECT_EQ(t.entries.size(), 3u);  // DEFAULT lines are not kept
  // The file says "*.exe lred"; upper-casing the text makes it "*.EXE LRED", which gives 12.
  EXPECT_EQ(LookupEntryColour(t, "GAME.EXE", false), 12);
  EXPECT_EQ(LookupEntryColour(t, "old.bak", false), 8);
  EXPECT_EQ(LookupEntryColour(t, "ARC.ZIP", false), 13);  // the last line has no line feed
  EXPECT_EQ(LookupEntryColour(t, "README.TXT", false), 7);
  EXPECT_EQ(LookupEntryColour(t, "SUB", true), 9);
  // No pattern in the file matches "..", so it takes the directory default, LBLUE, like any other
  // directory.
  EXPECT_EQ(LookupEntryColour(t, "..", true), 9);
}

TEST(ColoursTest, TheGrammarsEdges) {
  struct Case {
    const char* what;
    std::string file;
    std::string name;
    bool directory;
    int colour;
  };
  // `directory` matters only when no line matches: the " GREEN" row colours a directory 2 through
  // its pattern. Rows expecting kStart show that a line had no effect or that a default was reset.
  const Case cases[] = {
      {"two blanks before the colour: never used", "*.EXE  LRED", "A.EXE", false, kStart},
      {"DEFAULT skips blanks", "DEFAULT   FILE    YELLOW", "A.TXT", false, 14},
      {"unknown DEFAULT colour: the start colour", "DEFAULT FILE RED\nDEFAULT FILE PINK", "A",
       false, kStart},
      {"unknown DEFAULT word does nothing", "DEFAULT FILES RED", "A", false, kStart},
      {"DEFAULT alone does nothing", "DEFAULT DIR RED\nDEFAULT   \nDEFAULT", "D", true, 4},
      {"a later DEFAULT wins", "DEFAULT DIR RED\nDEFAULT DIR CYAN", "D", true, 3},
      {"a leading blank: every name", "*.EXE LRED\n GREEN", "A.TXT", true, 2},
      {"the leading blank comes after earlier lines", "*.EXE LRED\n GREEN", "B.EXE", false, 12},
      {"first match wins", "*.* YELLOW\n*.EXE LRED", "A.EXE", false, 14},
      {"a match with a bad colour is passed over", "*.EXE PINK\n*.EXE LRED", "A.EXE", false, 12},
      {"no dot: any extension", "READ* CYAN", "README.TXT", false, 3},
      {"comments and empty lines", ";*.EXE RED\n\n*.EXE BLUE", "A.EXE", false, 1},
      {"trailing blanks are dropped", "*.EXE RED   \n", "A.EXE", false, 4},
      {"lower case names match", "*.EXE RED", "game.exe", false, 4},
      {"a pattern line without a colour", "*.EXE\n*.EXE CYAN", "A.EXE", false, 3},
      // A line ends after 150 characters; what follows is a line of its own.
      {"a long line goes on as the next line", std::string(150, ';') + "*.EXE WHITE", "A.EXE",
       false, 15},
      {"a line of 150 before its line feed", std::string(149, ';') + "X\n*.EXE WHITE", "A.EXE",
       false, 15},
      {"CR LF line ends", "*.EXE GREEN\r\n*.TXT RED\r\n", "A.TXT", false, 4},
  };
  for (const Case& c : cases) {
    ColourTable t = Parse(c.file);
    EXPECT_EQ(LookupEntryColour(t, c.name, c.directory), c.colour) << c.what;
  }
}

TEST(ColoursTest, TheDefaultsStartAsTheScreensColour) {
  ColourTable t;
  ParseColourText("*.EXE RED", 3, t);
  EXPECT_EQ(LookupEntryColour(t, "A.TXT", false), 3);
  EXPECT_EQ(LookupEntryColour(t, "SUB", true), 3);
  // The table is used again on purpose: parsing empty text must drop the *.EXE entry of the first
  // parse.
  ParseColourText("", 5, t);
  EXPECT_TRUE(t.entries.empty());
}

// A drive with one file, COLORS, or a file whose reads fail.
class OneFileDos : public platform::Dos {
 public:
  std::string text;
  // The file still opens when this is set; only reading it fails.
  bool failingReads = false;
  // LoadColourFile calls nothing but Open on the drive, so the other overrides return fixed
  // answers.
  char CurrentDrive() const override { return 'C'; }
  bool CurrentDirectory(char, std::string& out) override {
    out = "C:\\";
    return true;
  }
  bool ChangeDirectory(const std::string&) override { return false; }
  std::string FullPath(const std::string& path) override { return path; }
  int FindFirst(const std::string&, uint8_t, platform::FindState&, platform::FindRecord&) override {
    return platform::kErrNoMoreFiles;
  }
  bool FreeSpace(char, platform::DiskSpace&) override { return false; }
  bool VolumeSerial(char, uint32_t&) override { return false; }
  std::unique_ptr<platform::File> Open(const std::string& path) override {
    // The comparison is exact, which is enough because option text arrives in upper case.
    if (path != "COLORS") return nullptr;
    if (!failingReads) return std::make_unique<platform::MemoryFile>(text.data(), text.size());
    // A size of 10 passes the size check and makes the loader attempt a read, so the -1 reaches
    // the error branch after ReadAt.
    struct Failing : platform::File {
      int64_t Size() const override { return 10; }
      int64_t ReadAt(int64_t, void*, size_t) override { return -1; }
    };
    return std::make_unique<Failing>();
  }
  bool FileExists(const std::string&) override { return false; }
  bool IsLinkedDirectory(const std::string&) override { return false; }
};

// The lines the run ends with, or "loaded".
std::string Load(OneFileDos& dos, const std::string& option, std::vector<std::string>* asked,
                 bool french = false) {
  ColourTable table;
  Language language;
  language.french = french;
  // The fallback notes each name it is asked for and finds nothing, so a missing bare name still
  // ends in the error message.
  auto fallback = [&](const std::string& name) -> std::unique_ptr<platform::File> {
    if (asked) asked->push_back(name);
    return nullptr;
  };
  // A failed load leaves by RunExit, whose first line is the message; reaching the code after the
  // handler means the load returned normally.
  try {
    LoadColourFile(option, dos, fallback, language, kStart, table);
  } catch (const RunExit& exit) {
    EXPECT_EQ(exit.code, 1);
    return exit.lines.empty() ? "" : exit.lines[0];
  }
  EXPECT_TRUE(table.loaded);
  return "loaded";
}

TEST(ColoursTest, LoadingAndItsMessages) {
  OneFileDos dos;
  dos.text = "*.EXE RED";
  std::vector<std::string> asked;
  EXPECT_EQ(Load(dos, "COLORS\"", &asked), "loaded");
  EXPECT_EQ(Load(dos, "MISSING\"", &asked), "VLS error: file MISSING doesn't exist");
  EXPECT_EQ(Load(dos, "MISSING\"", &asked, true), "VLS erreur: fischier MISSING est introuvable");
  // Only a bare name is asked for elsewhere.
  EXPECT_EQ(Load(dos, "..\\MISSING\"", &asked), "VLS error: file ..\\MISSING doesn't exist");
  EXPECT_EQ(Load(dos, "D:MISSING\"", &asked), "VLS error: file D:MISSING doesn't exist");
  // The two entries come from the English and the French run with the bare name. COLORS was found
  // on the drive, and the names with a backslash or a colon are never passed on.
  EXPECT_EQ(asked, (std::vector<std::string>{"MISSING", "MISSING"}));
  // The missing quote is reported before any file is opened, even though COLORS exists.
  EXPECT_EQ(Load(dos, "COLORS", nullptr),
            "VLS error: Need another \" at the end of file name: /C\"COLORS");
  // Only the prefix is French here; the rest of this message is the same in both languages.
  EXPECT_EQ(Load(dos, "", nullptr, true),
            "VLS erreur: Need another \" at the end of file name: /C\"");
  dos.failingReads = true;
  EXPECT_EQ(Load(dos, "COLORS\"", nullptr), "VLS error: reading color file COLORS");
  EXPECT_EQ(Load(dos, "COLORS\"", nullptr, true), "VLS erreur: reading color file COLORS");
}

TEST(ColoursTest, OnlyTheFirst64KOfAHugeFileCount) {
  OneFileDos dos;
  // The semicolons fill the 65535 bytes that are read, so the *.EXE line lies beyond them. Cut at
  // 150 characters they make 436 full lines and one of 135, and each starts with ';' and is
  // skipped as a comment.
  dos.text = std::string(65535, ';') + "\n*.EXE RED";
  ColourTable table;
  // The null fallback becomes an empty std::function, which LoadColourFile tests before calling.
  LoadColourFile("COLORS\"", dos, nullptr, Language{}, kStart, table);
  EXPECT_TRUE(table.loaded);
  EXPECT_TRUE(table.entries.empty());
}

}  // namespace
}  // namespace vls
