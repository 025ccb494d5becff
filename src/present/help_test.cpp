/*
 * Runs the help browser and the plain print against a console whose output stays in memory.
 * ScriptedKeys feeds the browser a list of key codes and, at each key request, notes how many
 * bytes the console has taken so far; comparing two neighbouring notes tells whether the key
 * between them caused a redraw. The look of a page is read from the browser's TextScreen instead.
 * Columns and rows there count from 1, while positions in a string from RowText count from 0.
 */
#include "present/help.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vls {
namespace {

using platform::TextScreen;

// With no descriptor behind it (-1), the console's output is read back through captured() after a
// Flush; `terminal` picks between posing as a terminal and as redirected output.
platform::Console::Options Captured(bool terminal) {
  platform::Console::Options o;
  o.fd = -1;
  o.terminal = terminal;
  return o;
}

// An extended key is written here as 256 plus its scan code, so that one int holds what the
// keyboard delivers in two reads: PgUp is 329 and arrives as 0, then 73.
constexpr int kPgUp = 256 + 73, kPgDn = 256 + 81, kHome = 256 + 71, kEnd = 256 + 79;
constexpr int kF1 = 256 + 59, kEsc = 27;

// Keys for the browser; at every key it notes how much the browser had written by then.
class ScriptedKeys : public platform::Keyboard {
 public:
  ScriptedKeys(platform::Console& console, std::vector<int> codes)
      : console_(console), codes_(std::move(codes)) {}
  bool KeyWaiting() override { return false; }
  int ReadKey() override {
    // The second half of an extended key belongs to a request already noted. Another entry in
    // `written` would put the notes out of step with the codes.
    if (scan_ >= 0) {
      int scan = scan_;
      scan_ = -1;
      return scan;
    }
    console_.Flush();
    written.push_back(console_.captured().size());
    // ESC once the script has run out makes Run return, and its request adds one last note: n
    // codes give n + 1 entries.
    if (next_ >= codes_.size()) return kEsc;
    int code = codes_[next_++];
    if (code < 256) return code;
    scan_ = code - 256;
    return 0;
  }
  std::vector<size_t> written;

 private:
  platform::Console& console_;
  std::vector<int> codes_;
  size_t next_ = 0;
  int scan_ = -1;
};

std::string Trimmed(std::string s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

TEST(HelpTest, EscapesColourTheRestOfTheLine) {
  TextScreen screen;
  screen.Clear(0x07);
  // With background 1 in the high half of the attribute, a gets 0x1F, and ^C turns what follows to
  // 0x1C. G is no hexadecimal digit and the last caret has nothing after it, so both carets stay
  // as text.
  DrawEscapedText(screen, "a^Cb^1c^Gd^", 3, 2, 1, 78, true);
  EXPECT_EQ(Trimmed(screen.RowText(2)), "  abc^Gd^");
  EXPECT_EQ(screen.At(3, 2).attr, 0x1F);  // a line starts in white
  EXPECT_EQ(screen.At(4, 2).attr, 0x1C);
  EXPECT_EQ(screen.At(5, 2).attr, 0x31);  // blue on the blue screen stands on cyan
  EXPECT_EQ(screen.At(6, 2).attr, 0x31);  // ^G is no escape
  DrawEscapedText(screen, "^Ca^Eb", 3, 3, 0, 78, false);
  EXPECT_EQ(screen.At(3, 3).attr, 0x0F);  // no colours: everything white
  EXPECT_EQ(screen.At(4, 3).attr, 0x0F);
  // The limit counts visible characters only; a line without escapes is cut the same way.
  DrawEscapedText(screen, "^Babcdef", 1, 4, 1, 3, true);
  DrawEscapedText(screen, "uvwxyz", 1, 5, 1, 3, true);
  EXPECT_EQ(Trimmed(screen.RowText(4)), "abc");
  EXPECT_EQ(Trimmed(screen.RowText(5)), "uvw");
  // A lower-case digit counts too: ^c is dropped just as ^E and ^F are.
  EXPECT_EQ(PlainHelpLine("^EA^F b^c^Zd^"), "A b^Zd^");
}

TEST(HelpTest, TheKeysMoveThroughThePagesAndOnlyAChangeRedraws) {
  struct Step {
    int key;
    int page;  // after the key
  };
  // End leads to page 9 but leaves the hidden page 10 alone, and PgUp from 10 goes back to 9.
  const std::vector<Step> steps = {
      {kPgUp, 1}, {kPgDn, 2},  {'2', 2},   {kEnd, 9},  {kPgDn, 9}, {'x', 9},   {kF1, 9},
      {'S', 10},  {kPgDn, 10}, {kEnd, 10}, {kPgUp, 9}, {'s', 10},  {kHome, 1}, {'6', 6},
  };
  std::vector<int> codes;
  for (const Step& s : steps) codes.push_back(s.key);
  platform::Console console(Captured(true));
  ScriptedKeys keys(console, codes);
  HelpBrowser browser(console, keys, true);
  browser.Run();
  ASSERT_EQ(keys.written.size(), steps.size() + 1);
  EXPECT_GT(keys.written[0], 0u);  // page 1 is drawn before the first key
  int page = 1;
  for (size_t i = 0; i < steps.size(); ++i) {
    // Entry i is noted before key i is handled and entry i + 1 after it, so equal sizes mean that
    // the key wrote nothing.
    bool redrawn = keys.written[i + 1] != keys.written[i];
    EXPECT_EQ(redrawn, steps[i].page != page) << "step " << i;
    page = steps[i].page;
  }
  EXPECT_EQ(browser.page(), 6);
  EXPECT_NE(browser.screen().RowText(1).find(" Colorizing Directory Listings (6 of 9) "),
            std::string::npos);
}

TEST(HelpTest, AScreenChangeDrawsThePageAgainAfterARestart) {
  platform::Console console(Captured(true));
  ScriptedKeys keys(console, {'3', platform::kScreenChanged, '3', platform::kScreenChanged});
  HelpBrowser browser(console, keys, true);
  int restarts = 0;
  std::vector<size_t> atRestart;
  browser.Run([&] {
    ++restarts;
    console.Flush();
    atRestart.push_back(console.captured().size());
  });
  EXPECT_EQ(restarts, 2);
  ASSERT_EQ(keys.written.size(), 5u);
  // Each change draws the whole page once more, after the restart: as much as the page took.
  size_t page = keys.written[1] - keys.written[0];
  // Equal sizes show that nothing was written between the change report and the restart.
  EXPECT_EQ(atRestart[0], keys.written[1]);
  EXPECT_EQ(keys.written[2] - keys.written[1], page);
  EXPECT_EQ(keys.written[3], keys.written[2]) << "the page shown already";
  EXPECT_EQ(keys.written[4] - keys.written[3], page);
  EXPECT_EQ(browser.page(), 3);
}

TEST(HelpTest, TheFrameTheTitleAndTheKeyHint) {
  for (bool colour : {true, false}) {
    platform::Console console(Captured(true));
    ScriptedKeys keys(console, {'S'});
    HelpBrowser browser(console, keys, colour);
    browser.Run();
    const TextScreen& screen = browser.screen();
    std::string top = screen.RowText(1);
    std::string title = " The Secret Smile Screen (10 of 9!) ";
    size_t at = top.find(title);
    ASSERT_NE(at, std::string::npos);
    // The title takes 36 characters with its outer blanks, so it starts at index 22, which is
    // column 23 for At.
    EXPECT_EQ(at, (80 - title.size()) / 2);
    EXPECT_EQ(top[0], '\xD5');
    EXPECT_EQ(top[79], '\xB8');
    EXPECT_EQ(screen.At(1, 2).ch, '\xB3');
    EXPECT_EQ(screen.At(1, 24).ch, '\xD4');
    EXPECT_EQ(screen.At(at + 1, 1).attr, colour ? 0x5B : 0x70);
    EXPECT_EQ(screen.At(1, 1).attr, colour ? 0x1F : 0x0F);
    // The hint's 52 characters leave 14 on either side; PgUp stands 5 into it, at index 19, which
    // is column 20.
    EXPECT_EQ(screen.RowText(24).substr(14, 52),
              " Use PgUp and PgDn to browse the pages, ESC to quit ");
    EXPECT_EQ(screen.At(20, 24).attr, colour ? 0x1C : 0x0F);  // "PgUp"
    // The hidden page: four empty lines, then its four lines 20 blanks in, from column 3 on.
    for (int row = 3; row <= 6; ++row) {
      EXPECT_EQ(screen.RowText(row), "\xB3" + std::string(78, ' ') + "\xB3");
    }
    const char* const lines[] = {"Aha!  You've discovered", "the secret Smile key!!",
                                 "Now you're truly a VLS", "Master.  Smile!"};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(screen.RowText(7 + i).substr(2, 20 + strlen(lines[i])),
                std::string(20, ' ') + lines[i]);
    }
    EXPECT_EQ(screen.At(23, 7).attr, colour ? 0x1E : 0x0F);   // "Aha!"
    EXPECT_EQ(screen.At(32, 10).attr, colour ? 0x1C : 0x0F);  // "Smile!"
  }
}

TEST(HelpTest, ThePlainPrint) {
  platform::Console console(Captured(false));
  PrintHelp(console);
  console.Flush();
  const std::string& out = console.captured();
  // rfind with position 0 can match at the start only, so nothing may come before the heading of
  // page 1.
  EXPECT_EQ(out.rfind("1. Basic Options\n\nSyntax: VLS [d:][path][filespec]", 0), 0u);
  for (const char* heading :
       {"\n\n\n2. Advanced Control Options\n\n", "\n\n\n3. Advanced Control Options Cont'd\n\n",
        "\n\n\n9. Info About Vane Directory\n\n", "\n\n\n10. Order Form\n\n"}) {
    EXPECT_NE(out.find(heading), std::string::npos) << heading;
  }
  EXPECT_NE(out.find("Also, discover the 12 undocumented keys for browsing these help screens!\n"),
            std::string::npos);
  EXPECT_EQ(out.find("Smile"), std::string::npos);  // the hidden page never prints
  EXPECT_EQ(out.find('^'), std::string::npos);
  EXPECT_EQ(out.find('\r'), std::string::npos);
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace vls
