/*
 * Checks how command-line words become a listing path and a table of name patterns, and which
 * entry names that table then lets through. Each case feeds its words in order, closes the
 * grammar, resolves the first specification against a scripted drive and then completes the later
 * ones; the table is read after these four steps. Grammar errors arrive as a thrown run exit,
 * whose lines and code are compared. The scripted drive answers from two lookup tables, so no real
 * disk is touched.
 */
#include "driver/filespecs.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>

#include "platform/cp437.h"
#include "util/run_exit.h"

namespace vls {
namespace {

// A drive C: whose current directory is C:\WORK and which holds the directories in `dirs`.
class FakeDos : public platform::Dos {
 public:
  // Compared as exact text with the folder part of a search pattern, so a directory has to be
  // listed in each spelling a search may use: "SUB" relative and "C:\WORK\SUB" in full are
  // separate entries.
  std::set<std::string> dirs = {"SUB", "C:\\WORK\\SUB", "\\DOS"};
  char CurrentDrive() const override { return 'C'; }
  bool CurrentDirectory(char, std::string& out) override {
    out = "C:\\WORK";
    return true;
  }
  bool ChangeDirectory(const std::string&) override { return false; }
  std::string FullPath(const std::string& p) override { return p; }
  // Answers whether a directory exists. "SUB\*.*" has 7 characters, so the first 3, "SUB", are
  // looked up. For a pattern under 4 characters the subtraction wraps to a huge length and substr
  // returns the whole text, which is not in the set.
  int FindFirst(const std::string& pattern, uint8_t, platform::FindState&,
                platform::FindRecord& out) override {
    std::string dir = pattern.substr(0, pattern.size() - 4);  // without "\*.*"
    if (!dirs.count(dir)) return platform::kErrPathNotFound;
    out.name = ".";
    return platform::kErrNone;
  }
  bool FreeSpace(char, platform::DiskSpace&) override { return true; }
  bool VolumeSerial(char, uint32_t&) override { return false; }
  std::unique_ptr<platform::File> Open(const std::string&) override { return nullptr; }
  bool FileExists(const std::string&) override { return false; }
  bool IsLinkedDirectory(const std::string&) override { return false; }
  // Host names: folder and typed name to the entry's 8.3 name.
  std::map<std::pair<std::string, std::string>, std::string> shortNames;
  // The lookup is exact in folder spelling and in case, and an empty result stands for "no such
  // entry". A test's keys therefore also fix which folder text is passed for each specification.
  std::string ShortNameOf(const std::string& dir, const std::string& typed) override {
    auto it = shortNames.find({dir, typed});
    return it == shortNames.end() ? "" : it->second;
  }
};

// The result of one run: a code of 0 with no error lines means that no run exit was thrown. After
// an exit `specs` stays empty, but `listingPath` may already be set when the later specifications
// are what failed.
struct Outcome {
  std::vector<std::string> specs;
  std::string listingPath;
  std::vector<std::string> error;
  int code = 0;
};

// Passes the words without typed forms, so host names play no part in these cases. The calls keep
// the order the class needs: Close can still add a specification, such as "*.*" for no words, and
// the first one must lose its path before the later ones are checked.
Outcome Resolve(const std::vector<std::string>& words) {
  Language language;
  FileSpecs specs(language);
  FakeDos dos;
  Outcome out;
  try {
    for (const auto& w : words) specs.AddSpecWord(w);
    specs.Close();
    out.listingPath = specs.ResolveFirstSpec(dos).listingPath;
    specs.CheckLaterSpecs();
  } catch (const RunExit& exit) {
    out.error = exit.lines;
    out.code = exit.code;
    return out;
  }
  for (int i = 0; i < specs.table().count; ++i) {
    // A leading "-" marks a negated entry, so NOT "*.BAK" is compared as "-*.BAK".
    out.specs.push_back((specs.table().negated[i] ? "-" : "") + specs.table().specs[i]);
  }
  return out;
}

// The position of a specification changes its completion: "README12" becomes "README12*.*" when
// first but "README12.*" after AND, and "*.B" stays as it is when first but becomes "*.B*" later.
// "SUB" moves into the listing path because the drive has that directory. A lone NOT or AND counts
// as a name.
TEST(FileSpecsTest, CompletionOfTheFirstAndLaterSpecs) {
  struct Case {
    std::vector<std::string> words;
    std::string listingPath;
    std::vector<std::string> specs;
  };
  const Case cases[] = {
      {{}, "C:*.*", {"*.*"}},
      {{"A:"}, "A:*.*", {"*.*"}},
      {{"C:\\"}, "C:\\*.*", {"*.*"}},
      {{"\\"}, "C:\\*.*", {"*.*"}},
      {{"SUB\\"}, "C:SUB\\*.*", {"*.*"}},
      {{"SUB"}, "C:SUB\\*.*", {"*.*"}},
      {{"FOO.B"}, "C:*.*", {"FOO.B*"}},
      {{"FOO.BAT"}, "C:*.*", {"FOO.BAT"}},
      {{"README"}, "C:*.*", {"README*.*"}},
      {{"README12"}, "C:*.*", {"README12*.*"}},
      {{"*.B"}, "C:*.*", {"*.B"}},
      {{"*"}, "C:*.*", {"*.*"}},
      {{"NOT"}, "C:*.*", {"NOT*.*"}},
      {{"NOT", "*.BAK"}, "C:*.*", {"-*.BAK"}},
      {{"AND"}, "C:*.*", {"AND*.*"}},
      {{"*.EXE", "BUT", "NOT", "R*"}, "C:*.*", {"*.EXE", "-R*.*"}},
      {{"X", "AND", "*.B"}, "C:*.*", {"X*.*", "*.B*"}},
      {{"X", "AND", "README12"}, "C:*.*", {"X*.*", "README12.*"}},
      {{"X", "AND", "A*"}, "C:*.*", {"X*.*", "A*.*"}},
      {{"D:\\GAMES\\*.EXE", "AND", "*.COM"}, "D:\\GAMES\\*.*", {"*.EXE", "*.COM"}},
  };
  for (const auto& c : cases) {
    Outcome out = Resolve(c.words);
    EXPECT_EQ(out.listingPath, c.listingPath) << (c.words.empty() ? "" : c.words[0]);
    EXPECT_EQ(out.specs, c.specs) << (c.words.empty() ? "" : c.words[0]);
  }
}

// A name typed as the host shows it is replaced by the entry's 8.3 name before completion,
// in its own folder for the first spec and in the listed one for later specs; wildcards and
// specs without a typed form are left to the DOS rules.
TEST(FileSpecsTest, TypedHostNamesBecomeTheirShortNames) {
  Language language;
  FakeDos dos;
  // The folder keys differ by position: empty for a first specification without a folder, "SUB\"
  // for one with it, and "C:" for later ones, which belong to the listed directory. The letter é
  // is C3 A9 in UTF-8 and 82 in code page 437, where 90 is its capital.
  dos.shortNames = {{{"", "CMakeLists.txt"}, "CMAKEL~1.TXT"},
                    {{"SUB\\", "Read Me"}, "README~1"},
                    {{"C:", "caf\xC3\xA9.txt"}, "CAF\x90.TXT"},
                    {{"C:", "notes"}, "NOTES~1"}};
  struct Word {
    const char* word;
    const char* typed;
  };
  struct Case {
    std::vector<Word> words;
    std::vector<std::string> specs;
  } cases[] = {
      {{{"CMAKELISTS.TXT", "CMakeLists.txt"}}, {"CMAKEL~1.TXT"}},
      {{{"SUB\\READ ME", "sub\\Read Me"}}, {"README~1*.*"}},
      {{{"*.TXT", "*.txt"}, {"AND", "and"}, {"CAF\x82.TXT", "caf\xC3\xA9.txt"}},
       {"*.TXT", "CAF\x90.TXT"}},
      {{{"*.TXT", "*.txt"}, {"BUT", "but"}, {"NOT", "not"}, {"NOTES", "notes"}},
       {"*.TXT", "-NOTES~1*.*"}},
      {{{"CMAKELISTS.TXT", ""}}, {"CMAKELISTS.TXT"}},
      {{{"CMAKE*.TXT", "CMakeLists.txt"}}, {"CMAKE*.TXT"}},
  };
  for (const Case& c : cases) {
    FileSpecs specs(language);
    for (const Word& w : c.words) specs.AddSpecWord(w.word, w.typed);
    specs.Close();
    specs.ResolveFirstSpec(dos);
    specs.CheckLaterSpecs();
    std::vector<std::string> got;
    for (int i = 0; i < specs.table().count; ++i) {
      got.push_back((specs.table().negated[i] ? "-" : "") + specs.table().specs[i]);
    }
    EXPECT_EQ(got, c.specs) << c.words[0].word;
  }
}

// A pattern that no 8.3 name can mean is kept as typed and matched against the entries' own
// names; a valid DOS pattern keeps the DOS rules and their completion.
TEST(FileSpecsTest, PatternsNoShortNameCanMeanAreHostPatterns) {
  // The host patterns go beyond 8.3 in different ways: two dots, a four-letter extension, eleven
  // characters before the star, or a character outside code page 437. "CMakeLists.txt" is too long
  // as well but has no wildcard, so it is no pattern.
  struct Case {
    const char* typed;
    bool host;
  } cases[] = {
      {"*.tar.gz", true},    {"*config*", true},
      {"*.html", true},      {"longer_name*", true},
      {".*", true},          {"a b*", true},
      {"[ab]*.c", true},     {"\u4e2d*", true},
      {"*.zip", false},      {"A?.TXT", false},
      {"caf\u00e9*", false}, {"README*.*", false},
      {"*", false},          {"CMakeLists.txt", false},
  };
  Language language;
  FakeDos dos;
  for (const Case& c : cases) {
    FileSpecs specs(language);
    std::string typed = c.typed;
    std::string upper = typed;
    // toupper is undefined for negative values, which the bytes of UTF-8 letters are where char is
    // signed, hence the cast to unsigned char.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    specs.AddSpecWord(upper, typed);
    // The same pattern goes in twice, so that the treatment of the first specification and that of
    // a later one are both checked.
    specs.AddSpecWord("AND");
    specs.AddSpecWord(upper, typed);
    specs.Close();
    specs.ResolveFirstSpec(dos);
    specs.CheckLaterSpecs();
    const FileSpecTable& table = specs.table();
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(table.hostPatterns[i], c.host ? typed : "") << c.typed;
      if (c.host) {
        // A host pattern gets no completion: the table holds the same text, merely converted to
        // code page 437.
        EXPECT_EQ(table.specs[i], platform::Utf8ToCp437(typed)) << c.typed;
      }
    }
  }
  FileSpecs specs(language);
  specs.AddSpecWord("*.TAR.GZ", "*.tar.gz");
  specs.Close();
  specs.ResolveFirstSpec(dos);
  specs.CheckLaterSpecs();
  // The third argument is the host name, and it decides here, since "ATAR~1.GZ" does not fit the
  // pattern. Case counts, and as in a shell a leading star does not match a name's first dot.
  EXPECT_TRUE(specs.table().Selects("ATAR~1.GZ", false, "a.tar.gz"));
  EXPECT_FALSE(specs.table().Selects("ATAR~1.GZ", false, "a.TAR.GZ"));
  EXPECT_FALSE(specs.table().Selects("TAR~1.GZ", false, ".tar.gz"));
}

TEST(FileSpecsTest, GrammarErrors) {
  Outcome twoSpecs = Resolve({"*.EXE", "*.COM"});
  EXPECT_EQ(twoSpecs.code, 1);
  EXPECT_EQ(twoSpecs.error, (std::vector<std::string>{
                                "", "Error: File specifications like *.COM must be separations "
                                    "by ANDs or BUTs."}));
  Outcome notAfterSpec = Resolve({"*.EXE", "NOT", "*.BAK"});
  EXPECT_EQ(notAfterSpec.code, 1);
  Outcome dangling = Resolve({"*.EXE", "AND"});
  EXPECT_EQ(dangling.error.back(),
            "Mistake: Last conjunction (but or and) given without a filespec after it.");
  std::vector<std::string> nine = {"A"};
  for (char c = 'B'; c <= 'I'; ++c) {
    nine.push_back("AND");
    nine.push_back(std::string(1, c));
  }
  Outcome tooMany = Resolve(nine);
  EXPECT_EQ(tooMany.error.back(), "Sorry, a maximum of 8 file specifications may be given.");
  Outcome path = Resolve({"C:\\DOS\\*.EXE", "AND", "D:*.COM"});
  // Stops the test on a wrong line count, so that error[0] is not read from an empty list.
  ASSERT_EQ(path.error.size(), 4u);
  EXPECT_EQ(path.error[0], "VLS can't interpret your filespecs.");
}

TEST(FileSpecsTest, SelectionWithPositiveAndNegatedSpecs) {
  Language language;
  FileSpecs specs(language);
  // The negated pattern overrides a positive one: RUN.EXE fits "*.EXE" but is refused by "R*",
  // while A.TXT is refused because it fits neither positive pattern.
  for (const char* w : {"*.COM", "AND", "*.EXE", "BUT", "NOT", "R*"}) specs.AddSpecWord(w);
  specs.Close();
  FakeDos dos;
  specs.ResolveFirstSpec(dos);
  specs.CheckLaterSpecs();
  EXPECT_TRUE(specs.IsSelected("A.COM", false));
  EXPECT_TRUE(specs.IsSelected("B.EXE", false));
  EXPECT_FALSE(specs.IsSelected("RUN.EXE", false));
  EXPECT_FALSE(specs.IsSelected("A.TXT", false));
}

TEST(FileSpecsTest, ErasedEntriesMatchWithoutTheirFirstCharacter) {
  Language language;
  FileSpecs specs(language);
  specs.AddSpecWord("MYFILE.TXT");
  specs.Close();
  FakeDos dos;
  specs.ResolveFirstSpec(dos);
  specs.CheckLaterSpecs();
  // With the erased form the lost first character is left out of the comparison, so "?YFILE.TXT"
  // fits MYFILE.TXT. Without it the "?" in the entry name is an ordinary character and differs
  // from "M".
  EXPECT_TRUE(specs.IsSelected("?YFILE.TXT", true));
  EXPECT_FALSE(specs.IsSelected("?YFILE.TXT", false));
  FileSpecs star(language);
  star.AddSpecWord("*.TXT");
  star.Close();
  star.ResolveFirstSpec(dos);
  star.CheckLaterSpecs();
  EXPECT_TRUE(star.IsSelected("?YFILE.TXT", true));
  // With no positive specification, a name is selected unless a negated one matches it.
  FileSpecs onlyNegated(language);
  onlyNegated.AddSpecWord("NOT");
  onlyNegated.AddSpecWord("*.BAK");
  onlyNegated.Close();
  onlyNegated.ResolveFirstSpec(dos);
  onlyNegated.CheckLaterSpecs();
  EXPECT_TRUE(onlyNegated.IsSelected("A.TXT", false));
  EXPECT_FALSE(onlyNegated.IsSelected("A.BAK", false));
}

}  // namespace
}  // namespace vls
