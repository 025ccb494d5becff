/*
 * Pins down the text routines with fixed inputs and outputs, then checks the path splitter against
 * a slow, simple one. PlainSplit is that reference: it shares no code with LastComponent, so an
 * error in the fast scan cannot hide in both. The functions that return views are compared with
 * the same expected parts.
 */
#include "util/text.h"

#include <gtest/gtest.h>

namespace vls {
namespace {

// The bytes \x82 and \x90 are accented letters in code page 437 and have to come through each
// conversion unchanged.
TEST(TextTest, CaseConversionTouchesOnlyAsciiLetters) {
  EXPECT_EQ(UpperText("a\x82z1"), "A\x82Z1");
  EXPECT_EQ(LowerText("A\x90Z1"), "a\x90z1");
  EXPECT_EQ(TitleCase("error: file"), "Error: File");
  EXPECT_EQ(TitleCase("VLS error"), "Vls Error");
  EXPECT_EQ(TitleCase("Num\x82ro Matricule"), "Num\x82ro Matricule");
}

TEST(TextTest, NumberFields) {
  // ZeroPad cuts to its width where WordNumberText, given the same number and width below, keeps
  // all five digits.
  EXPECT_EQ(ZeroPad(12345, 3, '0'), "345");
  EXPECT_EQ(ZeroPad(7, 2, '0'), "07");
  EXPECT_EQ(ZeroPad(-5, 4, ' '), "  -5");
  EXPECT_EQ(ZeroPad(-5, 4, '0'), "00-5");
  EXPECT_EQ(ZeroPad(5, 0, '0'), "");
  EXPECT_EQ(WordNumberText(12345, 3, '0'), "12345");
  EXPECT_EQ(WordNumberText(1, 16, '0'), "ERR!");
  EXPECT_EQ(WordNumberText(1, 0, '0'), "ERR!");
  EXPECT_EQ(PadText("ABCDEF", 3, true), "ABC");
  EXPECT_EQ(PadText("ABCDEF", 3, false), "DEF");
  EXPECT_EQ(PadText("AB", 4, true), "AB  ");
  EXPECT_EQ(PadText("AB", 4, false), "  AB");
  EXPECT_EQ(RightAlign("123456", 3), "123456");
  EXPECT_EQ(HexText(0x1A2B, 4, '0'), "1A2B");
  EXPECT_EQ(HexText(255, 4, ' '), "  FF");
  EXPECT_EQ(HexText(0, 4, ' '), "   0");
  EXPECT_EQ(HexText(0, 9, ' '), "ERR!");
}

TEST(TextTest, NextWordSplitsAtTheFirstBlank) {
  // NextWord changes `text`, so each pair of checks covers the word taken and what is left. The
  // trailing blanks are gone after the first call.
  std::string text = "/P /2  ";
  EXPECT_EQ(NextWord(text), "/P");
  EXPECT_EQ(text, "/2");
  text = "ABC";
  EXPECT_EQ(NextWord(text), "ABC");
  EXPECT_EQ(text, "");
  text = "  A";
  EXPECT_EQ(NextWord(text), "");
  EXPECT_EQ(text, " A");
}

// Covers the defaults for a missing name or extension in the pattern, a name with several dots,
// and "." as a name whose two parts are both empty.
TEST(TextTest, WildMatch) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  };
  const Case cases[] = {
      {"X.BAK", "*.BA", false},     {"X.BAK", "*.BA?", true},   {"A.B.C", "*.B.C", true},
      {"readme", "README.*", true}, {"README.TXT", "README", true},
      {"README", "README", true},   {"X.BAK", ".BAK", true},    {"X", "*.", true},
      {"X.TXT", "*.", false},       {"AB", "AB??", true},       {"AB", "A*", true},
      {"AB", "ABC", false},         {"ABC", "AB", false},       {".", "*.*", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WildMatch(c.name, c.pattern), c.matches) << c.name << " vs " << c.pattern;
  }
  EXPECT_TRUE(MatchNamePart("", "???"));
  EXPECT_TRUE(MatchNamePart("", "*"));
  EXPECT_FALSE(MatchNamePart("", "TXT"));
  EXPECT_FALSE(MatchNamePart("A", ""));
}

TEST(TextTest, SplitPathAsDosDoes) {
  PathParts p = SplitPath("C:\\WORK\\README.TXT");
  EXPECT_EQ(p.dir, "C:\\WORK\\");
  EXPECT_EQ(p.name, "README");
  EXPECT_EQ(p.ext, ".TXT");
  p = SplitPath("D:SUB");
  EXPECT_EQ(p.dir, "D:");
  EXPECT_EQ(p.name, "SUB");
  EXPECT_EQ(p.ext, "");
  p = SplitPath("*.*");
  EXPECT_EQ(p.name, "*");
  EXPECT_EQ(p.ext, ".*");
  // The extension alone is the same, taken in place: from the last component's first dot,
  // none for the dot entries.
  for (const char* path : {"C:\\WORK\\README.TXT", "A.B.C", "C:\\A.B\\CD", "..", "C:\\.", ".X",
                           "X.", "D:.", "", "\\"}) {
    EXPECT_EQ(PathExtension(path), SplitPath(path).ext) << path;
  }
}

// The split as DOS describes it, one character at a time from the end.
PathParts PlainSplit(const std::string& path) {
  size_t start = path.size();
  while (start > 0 && path[start - 1] != '\\' && path[start - 1] != ':') --start;
  std::string last = path.substr(start);
  size_t dot = last.find('.');
  // The dot entries are names without an extension, the same exception that LastComponent makes.
  if (last == "." || last == "..") dot = std::string::npos;
  return {path.substr(0, start), last.substr(0, dot),
          dot == std::string::npos ? std::string() : last.substr(dot)};
}

TEST(TextTest, SplitPathOfEveryShapeOfName) {
  // Every arrangement of the characters that matter, at every length up to well past the
  // short names split eight bytes at a time.
  const char pieces[] = {'A', '.', '\\', ':', 'z', '\xE9'};
  // Lengths up to 16 reach the eight-byte scan on a little-endian host, and 17 to 19 the memrchr
  // branch, so both are held to the same results.
  for (int length = 0; length <= 19; ++length) {
    for (uint32_t round = 0; round < 400; ++round) {
      std::string path;
      // The seed depends only on round and length, and unsigned arithmetic wraps, so each run
      // builds the same 8000 paths and a failure can be repeated.
      uint32_t x = round * 2654435761u + static_cast<uint32_t>(length);
      for (int i = 0; i < length; ++i) {
        x = x * 1103515245u + 12345u;
        // Takes the index from the upper bits, as the low bits of such a generator repeat after
        // short cycles. `pieces` has no terminator, so its size is the six characters.
        path += pieces[(x >> 16) % sizeof pieces];
      }
      PathParts expected = PlainSplit(path);
      PathParts got = SplitPath(path);
      // ASSERT leaves the test at the first mismatch, so one bad path is reported instead of
      // thousands.
      ASSERT_EQ(got.dir, expected.dir) << path;
      ASSERT_EQ(got.name, expected.name) << path;
      ASSERT_EQ(got.ext, expected.ext) << path;
      std::string_view name, ext;
      SplitNameParts(path, name, ext);
      ASSERT_EQ(name, expected.name) << path;
      ASSERT_EQ(ext, expected.ext) << path;
      ASSERT_EQ(PathExtension(path), expected.ext) << path;
    }
  }
}

}  // namespace
}  // namespace vls
