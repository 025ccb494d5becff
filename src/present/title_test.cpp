/*
 * Checks the title line by its bytes in a captured console: the exact text when the output is
 * redirected, the colour sequences when it is a terminal. The colours are drawn at random, so the
 * tests look at how many there are and which one is absent, not at their order.
 */
#include "present/title.h"

#include <gtest/gtest.h>

#include <set>

namespace vls {
namespace {

platform::Console::Options Captured(bool terminal) {
  platform::Console::Options o;
  o.fd = -1;
  o.terminal = terminal;
  return o;
}

TEST(TitleTest, TheTailEndsInColumn79) {
  platform::Console console(Captured(false));
  OutputMode mode = InitOutputMode(console);
  TitleData title{"VLS - Vane Directory"};
  console.Write("open line");
  TitleLine(console, mode, title, "Type \"VLS ?\" for options", true);
  TitleLineWithGap(console, mode, title, "");
  console.Flush();
  // The title's 40 characters, 15 blanks and a tail of 24 make 79.
  std::string first = "VLS - Vane Directory 1.35 (C) 1991, Vane" + std::string(15, ' ') +
                      "Type \"VLS ?\" for options";
  EXPECT_EQ(first.size(), 79u);
  EXPECT_EQ(console.captured(),
            "open line\n" + first + "\n" + "VLS - Vane Directory 1.35 (C) 1991, Vane \n\n");
}

TEST(TitleTest, FamilyWordInFourDifferentBrightColoursOnATerminal) {
  platform::Console console(Captured(true));
  OutputMode mode = InitOutputMode(console);
  TitleLine(console, mode, TitleData{"T"}, "", false);
  console.Flush();
  const std::string& out = console.captured();
  std::set<std::string> colours;
  for (size_t at = out.find("\x1b[0;9"); at != std::string::npos;
       at = out.find("\x1b[0;9", at + 1)) {
    // Seven characters reach past the digit after the 9, enough to tell one bright colour from
    // another; the set drops repeats.
    colours.insert(out.substr(at, 7));
  }
  EXPECT_EQ(colours.size(), 4u);
  EXPECT_NE(out.find("\x1b[0m"), std::string::npos);  // the attribute is put back
}

TEST(TitleTest, TheFamilyWordAvoidsTheColourOfBrightTextItIsWrittenIn) {
  // With four of six colours drawn, a single run would miss a wrongly kept one a third of the
  // time; twenty runs make that negligible.
  for (int run = 0; run < 20; ++run) {
    platform::Console console(Captured(true));
    OutputMode mode = InitOutputMode(console);
    // 0x0C is bright red on black, which the console writes as 91;49.
    console.SetAttribute(0x0C);
    console.Flush();
    size_t before = console.captured().size();
    TitleLine(console, mode, TitleData{"T"}, "", false);
    console.Flush();
    std::string out = console.captured().substr(before);
    for (char letter : std::string("Vane")) {
      EXPECT_EQ(out.find(std::string("\x1b[0;91;49m") + letter), std::string::npos) << out;
    }
    EXPECT_NE(out.find("\x1b[0;91;49m \n"), std::string::npos);  // the attribute comes back
  }
}

}  // namespace
}  // namespace vls
