#include "driver/options.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "util/run_exit.h"

namespace vls {
namespace {

// Parses `words` as command-line words (and `vlscmd` words before them) and returns the
// settings, or the error line through `error`.
struct Parsed {
  Settings settings;
  CountrySettings country;
  Language language;
  std::string error;
  int code = 0;
};

Parsed Parse(const std::vector<std::string>& words, const std::vector<std::string>& vlscmd = {}) {
  Parsed p;
  FileSpecs specs(p.language);
  OptionParser parser(p.settings, p.country, p.language, specs, words, nullptr);
  try {
    for (const auto& w : vlscmd) parser.ParseWord(w);
    for (const auto& w : words) parser.ParseWord(w);
  } catch (const RunExit& exit) {
    p.error = exit.lines.empty() ? "" : exit.lines.back();
    p.code = exit.code;
  }
  return p;
}

TEST(OptionsTest, GluedOptionsSplitAtSlashes) {
  Parsed p = Parse({"/p/2"});
  EXPECT_TRUE(p.settings.pauseEachPage);
  EXPECT_EQ(p.settings.entriesPerLine, 2);
  EXPECT_EQ(Parse({"/W", "/3"}).settings.entriesPerLine, 3);
  EXPECT_EQ(Parse({"/3", "/-3"}).settings.entriesPerLine, 1);
}

TEST(OptionsTest, CancelWordsCountOnlyAsWholeCommandLineWords) {
  EXPECT_FALSE(Parse({"/-NEC"}, {"/NEC"}).settings.noExpansion);
  EXPECT_FALSE(Parse({"/NEC", "/-NEC"}).settings.noExpansion);
  EXPECT_TRUE(Parse({}, {"/NEC", "/-NEC"}).settings.noExpansion);
  Parsed glued = Parse({"/P/-NEC", "/NEC"});
  EXPECT_TRUE(glued.settings.pauseEachPage);
  EXPECT_TRUE(glued.settings.noExpansion);
  EXPECT_FALSE(Parse({"/B", "/-B"}).settings.barePathNames);
}

TEST(OptionsTest, AttributeLetters) {
  Parsed p = Parse({"/AH-D"});
  EXPECT_TRUE(p.settings.attrRequired.hidden);
  EXPECT_TRUE(p.settings.attrExcluded.directory);
  Parsed again = Parse({"/A:-H"}, {"/A:H"});
  EXPECT_FALSE(again.settings.attrRequired.hidden);
  EXPECT_TRUE(again.settings.attrExcluded.hidden);
  EXPECT_TRUE(Parse({"/AR"}).settings.attrRequired.readOnly);
  EXPECT_TRUE(Parse({"/ALF"}).settings.lowerCaseFileNames);
  EXPECT_TRUE(Parse({"/ASF"}).settings.actualSpaceFiles);
}

TEST(OptionsTest, SortLetters) {
  EXPECT_EQ(Parse({"/ON"}).settings.sortOrder, "NE");
  EXPECT_EQ(Parse({"/O:-D"}).settings.sortOrder, "-D");
  EXPECT_EQ(Parse({"/O"}, {"/O:S"}).settings.sortOrder, "");
  EXPECT_EQ(Parse({"/O:NESDGANESDGANESDGA"}).settings.sortOrder.size(), 16u);
}

TEST(OptionsTest, Sizes) {
  EXPECT_EQ(Parse({"/GT1,000"}).settings.sizeAbove, 1000);
  EXPECT_EQ(Parse({"/GT-5"}).settings.sizeAbove, 0);
  EXPECT_EQ(Parse({"/LT0"}).settings.sizeBelow, Settings{}.sizeBelow);
  EXPECT_EQ(Parse({"/LT5000000000"}).settings.sizeBelow, 5000000000LL);
}

TEST(OptionsTest, OnlyADateLeavesTextBehindForTheNextItem) {
  Settings settings;
  CountrySettings country;
  Language language;
  FileSpecs specs(language);
  std::vector<std::string> words;
  // A stand-in for the date parser: the date is what stands before the first slash after the
  // switch name, and the rest is handed back.
  auto parseDate = [](const std::string& value, std::string& rest) {
    size_t slash = value.find('/');
    rest = slash == std::string::npos ? "" : value.substr(slash);
    return DateLimit{1991, 12, 31};
  };
  OptionParser parser(settings, country, language, specs, words, parseDate);
  parser.ParseWord("/AFT12-31-91/W");
  EXPECT_EQ(settings.entriesPerLine, 5);
  EXPECT_EQ(settings.afterDate.month, 12);
  settings.entriesPerLine = 1;
  // A word that only looks like a date switch takes nothing of what the date left behind.
  parser.ParseWord("DONE/2");
  EXPECT_EQ(specs.table().count, 1);
  EXPECT_EQ(specs.table().specs[0], "DONE/2");
  EXPECT_EQ(settings.entriesPerLine, 1);
}

TEST(OptionsTest, Messages) {
  struct Case {
    std::vector<std::string> words;
    std::string error;
  };
  const Case cases[] = {
      {{"/XYZ"}, "VLS error: Unknown parameter - XYZ"},
      {{"/A:D-"}, "VLS error: Use \"-\" before, not after, a /A letter, for example /A:H-D"},
      {{"/A:X"},
       "VLS error: Unknown /A: parameter - \"X\".  Use R, H, S, or A after the /A:"},
      {{"/O:ND-"}, "VLS error: Use \"-\" before, not after, a sort letter, for example /O:G-D"},
      {{"/O:T"}, "VLS error: Unknown /O: parameter \"T\".  Use N, E, S, D, or T after the /O:"},
      {{"/ON/P"}, "VLS error: Unknown /O: parameter \"/\".  Use N, E, S, D, or T after the /O:"},
      {{"/1ST"}, "VLS error: You must specify a number after the /1ST, for example /1ST10"},
      {{"/1ST2X"}, "VLS error: You need to give numbers only after the /1ST, not \"X\""},
      {{"/1ST0"}, "VLS error: Must show more than 0 files (e.g., use /1st5)"},
      {{"/1ST99999999999"}, "VLS error: Decoding /1ST"},
      {{"/FR", "/ZZ"}, "VLS erreur: Incompris param\x8Atre - ZZ"},
      {{"/FR", "/A:X"},
       "VLS erreur: Incompris /A: param\x8Atre - \"X\".  Utilisez R, H, S, ou A apr\x8As le /A:"},
  };
  for (const auto& c : cases) {
    Parsed p = Parse(c.words);
    EXPECT_EQ(p.error, c.error) << c.words[0];
    EXPECT_EQ(p.code, 1);
  }
  EXPECT_EQ(Parse({}, {"/?"}).error, "VLS error: Unknown parameter - ?");
  EXPECT_EQ(Parse({"/1ST20"}).settings.firstCount, 20);
}

// Command-line words read with the host-path rule, against a host on which every word in
// `paths` names an existing path (mapped to "C:\\MAPPED\\" and the word).
struct CommandLineOutcome {
  Settings settings;
  std::vector<std::string> specs;
  std::string error;
  int dateCalls = 0;
};

CommandLineOutcome ParseCommandLine(const std::vector<std::string>& words,
                                    const std::vector<std::string>& paths) {
  CommandLineOutcome out;
  CountrySettings country;
  Language language;
  FileSpecs specs(language);
  auto parseDate = [&out](const std::string& value, std::string& rest) {
    ++out.dateCalls;
    size_t slash = value.find('/');
    rest = slash == std::string::npos ? "" : value.substr(slash);
    return DateLimit{1991, 1, 2};
  };
  OptionParser parser(out.settings, country, language, specs, words, parseDate);
  // Host paths: the words of `paths` exist, those with a "*" as patterns in existing
  // folders; any other word without a "*" is a name missing from a folder that exists.
  OptionParser::HostWordReader reader;
  reader.pathOf = [&paths](const std::string& word, bool patterns, std::string& dosPath) {
    if (std::find(paths.begin(), paths.end(), word) == paths.end()) return false;
    if (!patterns && word.find('*') != std::string::npos) return false;
    dosPath = "C:\\MAPPED\\" + word;
    return true;
  };
  reader.missingNameOf = [](const std::string& word, std::string& dosPath) {
    if (word.find('*') != std::string::npos) return false;
    dosPath = "C:\\MISSING\\" + word;
    return true;
  };
  parser.AcceptHostWords(words, std::move(reader));
  try {
    for (size_t i = 0; i < words.size(); ++i) parser.ParseCommandWord(i);
  } catch (const RunExit& exit) {
    out.error = exit.lines.empty() ? "" : exit.lines.back();
  }
  for (int i = 0; i < specs.table().count; ++i) out.specs.push_back(specs.table().specs[i]);
  return out;
}

TEST(OptionsTest, WordsWithASlashThatAreHostPaths) {
  struct Case {
    const char* word;
    const char* spec;  // the one file specification, or "" when the word is an option
    const char* error;
  } cases[] = {
      // Existing paths whose DOS reading fails.
      {"/usr/bin", "C:\\MAPPED\\/USR/BIN", ""},
      {"src/*.cpp", "C:\\MAPPED\\SRC/*.CPP", ""},
      {"sub/", "C:\\MAPPED\\SUB/", ""},  // "SUB" and "/" are two specifications in one word
      {"src/options.cpp", "C:\\MAPPED\\SRC/OPTIONS.CPP", ""},  // /O with bad sort letters
      {"logs/aft", "C:\\MAPPED\\LOGS/AFT", ""},                // a date switch, no date
      {"conf/x", "C:\\MAPPED\\CONF/X", ""},  // read whole for its "ON": a "/" inside a name
      // Existing paths that the DOS reading would accept: the path is what was named.
      {"proj/s", "C:\\MAPPED\\PROJ/S", ""},
      {"data/1", "C:\\MAPPED\\DATA/1", ""},
      {"src/GT*", "SRC", ""},  // a pattern names no path as typed: DOS's /GT
      // A word that begins with "/" keeps its DOS reading while it works.
      {"/s", "", ""},
      // Words that name no path keep their DOS meaning.
      {"*.exe/p", "*.EXE", ""},
      {"sub/s", "SUB", ""},
      {"..\\x", "..\\X", ""},
      // A missing name in a folder that exists, where the DOS reading fails.
      {"src/nothere.c", "C:\\MISSING\\SRC/NOTHERE.C", ""},
      {"/nothere.txt", "C:\\MISSING\\/NOTHERE.TXT", ""},
      {"/tmp/nothere", "C:\\MISSING\\/TMP/NOTHERE", ""},
      // A lone "/NAME" without a dot, or one whose value a switch refuses, is still an error.
      {"/nowhere", "", "VLS error: Unknown parameter - NOWHERE"},
      {"/1st1.5", "", "VLS error: You need to give numbers only after the /1ST, not \".\""},
  };
  std::vector<std::string> paths = {"/usr/bin", "src/*.cpp", "sub/",   "src/options.cpp",
                                    "logs/aft", "conf/x",    "proj/s", "data/1",
                                    "/s",       "src/GT*",   "..\\x"};
  for (const Case& c : cases) {
    CommandLineOutcome out = ParseCommandLine({c.word}, paths);
    EXPECT_EQ(out.error, c.error) << c.word;
    std::vector<std::string> expected;
    if (*c.spec) expected.push_back(c.spec);
    EXPECT_EQ(out.specs, expected) << c.word;
  }
  EXPECT_TRUE(ParseCommandLine({"/s"}, paths).settings.walkSubdirectories);
  EXPECT_TRUE(ParseCommandLine({"*.exe/p"}, paths).settings.pauseEachPage);
  EXPECT_FALSE(ParseCommandLine({"proj/s"}, paths).settings.walkSubdirectories);
}

TEST(OptionsTest, TheTrialReadingOfAHostPathLeavesNothingBehind) {
  // The items before the failing one are neither applied nor given to the date parser (which
  // would write its line) when the word turns out to be a host path.
  CommandLineOutcome out = ParseCommandLine({"/p/aft1-2-91/w/home"}, {"/p/aft1-2-91/w/home"});
  EXPECT_EQ(out.specs, std::vector<std::string>{"C:\\MAPPED\\/P/AFT1-2-91/W/HOME"});
  EXPECT_FALSE(out.settings.pauseEachPage);
  EXPECT_EQ(out.settings.entriesPerLine, 1);
  EXPECT_EQ(out.dateCalls, 0);
  // Read for real, the same items apply and the date is parsed once.
  out = ParseCommandLine({"/p/aft1-2-91/w"}, {"/p/aft1-2-91/w"});
  EXPECT_TRUE(out.settings.pauseEachPage);
  EXPECT_EQ(out.settings.entriesPerLine, 5);
  EXPECT_EQ(out.dateCalls, 1);
}

}  // namespace
}  // namespace vls
