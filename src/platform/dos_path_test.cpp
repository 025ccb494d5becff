/*
 * Checks the path functions on literal paths, without a disk: parsing, moving through directories,
 * joining, and splitting off the last component. Each test stands alone and shares no state with
 * the others.
 */
#include "platform/dos_path.h"

#include <gtest/gtest.h>

namespace vls::platform {
namespace {

TEST(DosPath, Parse) {
  DosPath p = ParseDosPath("c:\\Work\\*.*");
  EXPECT_EQ(p.drive, 'C');
  EXPECT_TRUE(p.absolute);
  EXPECT_EQ(p.parts, (std::vector<std::string>{"Work", "*.*"}));

  p = ParseDosPath("D:SUB");
  EXPECT_EQ(p.drive, 'D');
  EXPECT_FALSE(p.absolute);
  EXPECT_EQ(p.parts, (std::vector<std::string>{"SUB"}));

  // One path covers the forward slash, a doubled separator and a trailing one; ".." is kept as a
  // component, since parsing resolves nothing.
  p = ParseDosPath("../a//b/");
  EXPECT_EQ(p.drive, 0);
  EXPECT_FALSE(p.absolute);
  EXPECT_EQ(p.parts, (std::vector<std::string>{"..", "a", "b"}));

  p = ParseDosPath("\\");
  EXPECT_TRUE(p.absolute);
  EXPECT_TRUE(p.parts.empty());

  // A digit before the colon names no drive.
  EXPECT_EQ(ParseDosPath("1:X").drive, 0);
}

TEST(DosPath, ApplyParts) {
  std::vector<std::string> base = {"WORK", "SUB"};
  EXPECT_EQ(ApplyParts(base, {"..", "OTHER", ".", "X"}),
            (std::vector<std::string>{"WORK", "OTHER", "X"}));
  // Four steps up from two levels: the last two find the root and change nothing.
  EXPECT_TRUE(ApplyParts(base, {"..", "..", "..", ".."}).empty());
}

TEST(DosPath, Text) {
  EXPECT_EQ(DosPathText('C', {}), "C:\\");
  EXPECT_EQ(DosPathText('C', {"A", "B"}), "C:\\A\\B");
}

TEST(DosPath, SplitLastPart) {
  struct Case {
    const char* path;
    const char* dir;
    const char* last;
  } cases[] = {
      {"C:\\A\\*.*", "C:\\A\\", "*.*"}, {"C:X", "C:", "X"}, {"X", "", "X"},
      {"\\*.*", "\\", "*.*"},           {"a/b", "a/", "b"}, {"C:\\", "C:\\", ""},
  };
  // The path is streamed into each failure message, to tell which row failed.
  for (const Case& c : cases) {
    std::string dir, last;
    SplitLastPart(c.path, dir, last);
    EXPECT_EQ(dir, c.dir) << c.path;
    EXPECT_EQ(last, c.last) << c.path;
  }
}

}  // namespace
}  // namespace vls::platform
