/*
 * Drives the pager with a scripted keyboard and a console whose text is read back, and checks
 * which prompts appear, which keys are taken and where a run ends. Tests that need a listing go
 * through WriteLines, which ends one line at a time, hands it to CountLine and turns a thrown
 * RunExit into a line number. The pager keeps references to the settings, language and keyboard,
 * so these are declared before it and outlive it.
 */
#include "listing/paging.h"

#include <gtest/gtest.h>

#include <deque>

#include "util/run_exit.h"

namespace vls {
namespace {

// Keys typed ahead sit in `waiting`; `later` holds the keys that arrive only once the program
// waits for one (the user presses them at the prompt).
class ScriptedKeyboard : public platform::Keyboard {
 public:
  std::deque<int> waiting;
  std::deque<int> later;
  // Lets a test tell a pager that never touches the keyboard from one that reads a key and ignores
  // it.
  int reads = 0;
  // Keys in `later` stay invisible here, so a loop that drops type-ahead while a key is waiting
  // ends before it eats the answer to the prompt.
  bool KeyWaiting() override { return !waiting.empty(); }
  int ReadKey() override {
    ++reads;
    std::deque<int>& from = waiting.empty() ? later : waiting;
    if (from.empty()) ADD_FAILURE() << "the program waits for a key nobody presses";
    // Taking front() of an empty deque is undefined, so once the failure is recorded a stop key is
    // returned instead, which lets the run end.
    if (from.empty()) return Pager::kEscape;
    int key = from.front();
    from.pop_front();
    return key;
  }
};

class PagerTest : public ::testing::Test {
 protected:
  // The tests set `terminal` to the opposite of the pager's outputRedirected, so that console and
  // pager agree on where the output goes.
  platform::Console::Options ScreenOptions(bool terminal) {
    platform::Console::Options o;
    o.fd = -1;
    o.terminal = terminal;
    return o;
  }
  // Writes `lines` numbered lines through the pager; returns how many were written before the
  // run ended, or `lines`.
  int WriteLines(Pager& pager, platform::Console& console, int lines) {
    for (int k = 1; k <= lines; ++k) {
      console.Write("line " + std::to_string(k));
      console.EndLine();
      try {
        pager.CountLine();
      } catch (const RunExit& e) {
        // A stop asked for by the user is a normal end, with exit code 0 and no message. The line
        // is already written when CountLine throws, so a stop at the first line end returns 1.
        EXPECT_EQ(e.code, 0);
        EXPECT_TRUE(e.lines.empty());
        return k;
      }
    }
    return lines;
  }
  std::string Output(platform::Console& console) {
    console.Flush();
    return console.captured();
  }

  Settings settings_;
  Language english_;
  ScriptedKeyboard keys_;
};

const std::string kPrompt = "Strike a key when ready . . .";

TEST_F(PagerTest, PagePromptAfterEveryPageAndErasedAfterTheKey) {
  settings_.pauseEachPage = true;
  platform::Console console(ScreenOptions(true));
  Pager pager(console, keys_, settings_, english_, false, 4);
  pager.AddTitleLine();
  keys_.later = {'x', 'y'};
  EXPECT_EQ(WriteLines(pager, console, 8), 8);
  std::string out = Output(console);
  // Title plus three lines fill the first page, four lines the second.
  std::string first = "line 3\n" + kPrompt + "\r\x1b[K";
  std::string second = "line 7\n" + kPrompt + "\r\x1b[K";
  EXPECT_NE(out.find(first), std::string::npos) << out;
  EXPECT_NE(out.find(second), std::string::npos) << out;
  EXPECT_EQ(out.find(kPrompt, out.find(second) + second.size()), std::string::npos);
  EXPECT_EQ(pager.LineCounter(), 1);
}

TEST_F(PagerTest, PromptErasureGoesBackToTheColumnItStartedAt) {
  platform::Console console(ScreenOptions(true));
  Pager pager(console, keys_, settings_, english_, false, 24);
  console.Write("abc");
  keys_.later = {'k'};
  pager.HoldOutput();
  // A carriage return alone would leave the cursor at column 0, where the erase would also wipe
  // "abc". Moving right by 3 first keeps the text that stood before the prompt.
  EXPECT_EQ(Output(console), "abc" + kPrompt + "\r\x1b[3C\x1b[K");
  EXPECT_EQ(console.Column(), 3);
}

TEST_F(PagerTest, EscapeAtThePromptStopsTheRun) {
  settings_.pauseEachPage = true;
  platform::Console console(ScreenOptions(true));
  // No title is counted here, so the third line end is the one that reaches page length 3 and
  // prompts.
  Pager pager(console, keys_, settings_, english_, false, 3);
  bool hooked = false;
  pager.SetStopHook([&] { hooked = true; });
  keys_.later = {Pager::kEscape};
  EXPECT_EQ(WriteLines(pager, console, 10), 3);
  EXPECT_TRUE(hooked);
}

TEST_F(PagerTest, AnyKeyHoldsAndStopKeysEndTheListing) {
  struct Case {
    const char* what;
    std::deque<int> waiting;
    std::deque<int> later;
    int written;
  } cases[] = {
      {"ESC stops at once", {Pager::kEscape}, {}, 1},
      {"Ctrl-C stops at once", {Pager::kCtrlC}, {}, 1},
      {"a key holds until the next", {'a'}, {'b'}, 5},
      {"ESC at the hold stops", {'a'}, {Pager::kEscape}, 1},
      {"type-ahead is dropped before the hold", {'a', Pager::kEscape, 'c'}, {'d'}, 5},
      // The hold drops the scan code of an extended key pressed during the listing.
      {"extended key during the listing", {0, 72}, {'d'}, 5},
  };
  for (const Case& c : cases) {
    ScriptedKeyboard keys;
    keys.waiting = c.waiting;
    keys.later = c.later;
    platform::Console console(ScreenOptions(true));
    // Five lines stay well below page length 24, so a prompt in these cases comes from a polled
    // key and not from a full page.
    Pager pager(console, keys, settings_, english_, false, 24);
    EXPECT_EQ(WriteLines(pager, console, 5), c.written) << c.what;
    // A key left in either queue would mean that type-ahead survived the hold or that an expected
    // hold never came.
    EXPECT_TRUE(keys.waiting.empty() && keys.later.empty()) << c.what;
  }
}

TEST_F(PagerTest, ExtendedKeyAtThePromptHoldsOnceMore) {
  platform::Console console(ScreenOptions(true));
  Pager pager(console, keys_, settings_, english_, false, 24);
  keys_.waiting = {'a'};
  keys_.later = {0};
  console.Write("x");
  console.EndLine();
  pager.CountLine();
  // The prompt took the 0; its scan code now waits and holds the next line end.
  keys_.waiting = {80};
  keys_.later = {'z'};
  pager.CountLine();
  EXPECT_TRUE(keys_.waiting.empty() && keys_.later.empty());
  std::string out = Output(console);
  // The first and last places of the prompt differ only when it was written at least twice.
  EXPECT_NE(out.find(kPrompt), out.rfind(kPrompt)) << "two holds";
}

TEST_F(PagerTest, DecisionTableForKeysAndCounting) {
  struct Case {
    bool redirected, noOneKey, oneKey;
    bool readsKeys, counts;
  } cases[] = {
      {false, false, false, true, true}, {false, false, true, true, true},
      {false, true, false, false, true}, {false, true, true, false, true},
      {true, false, true, true, true},   {true, true, true, true, true},
      {true, true, false, false, true},  {true, false, false, false, false},
  };
  for (const Case& c : cases) {
    Settings s;
    s.pauseEachPage = true;
    s.noOneKey = c.noOneKey;
    s.oneKeyWhenRedirected = c.oneKey;
    ScriptedKeyboard keys;
    keys.waiting = {'a'};
    keys.later = {'b', 'c'};
    platform::Console console(ScreenOptions(!c.redirected));
    // One line against page length 2 cannot fill a page, so a key read here can only come from
    // polling. The counter still reads 1 after the hold, because a hold on its own does not begin
    // a new page.
    Pager pager(console, keys, s, english_, c.redirected, 2);
    console.Write("one");
    console.EndLine();
    pager.CountLine();
    std::string what = std::string(c.redirected ? "redirected" : "screen") +
                       (c.noOneKey ? " /NK" : "") + (c.oneKey ? " /1K" : "");
    EXPECT_EQ(keys.reads > 0, c.readsKeys) << what;
    EXPECT_EQ(pager.LineCounter(), c.counts ? 1 : 0) << what;
  }
}

TEST_F(PagerTest, NoKeyReadWithoutPausesWhenOutputIsRedirected) {
  settings_.pauseEachPage = true;
  platform::Console console(ScreenOptions(false));
  Pager pager(console, keys_, settings_, english_, true, 2);
  // Polling would find this ESC at the first line end and return 1. Ten lines would also fill
  // several pages of 2, so zero reads rules out both polling and page pauses.
  keys_.waiting = {Pager::kEscape};
  EXPECT_EQ(WriteLines(pager, console, 10), 10);
  EXPECT_EQ(keys_.reads, 0);
  EXPECT_EQ(Output(console).find(kPrompt), std::string::npos);
}

TEST_F(PagerTest, RedirectedWithNoOneKeyWritesThePromptIntoTheOutput) {
  settings_.pauseEachPage = true;
  settings_.noOneKey = true;
  platform::Console console(ScreenOptions(false));
  Pager pager(console, keys_, settings_, english_, true, 24);
  keys_.later = {'a'};
  EXPECT_EQ(WriteLines(pager, console, 30), 30);
  std::string out = Output(console);
  EXPECT_NE(out.find("line 24\n" + kPrompt + "line 25"), std::string::npos);
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
}

TEST_F(PagerTest, FrenchPromptAndAOneRowScreen) {
  settings_.pauseEachPage = true;
  Language french{true};
  platform::Console console(ScreenOptions(true));
  Pager pager(console, keys_, settings_, french, false, 0);
  // A page length of 0 makes each line a full page, so two lines need two keys. A third read would
  // fail the test in the keyboard.
  keys_.later = {'a', 'b'};
  EXPECT_EQ(WriteLines(pager, console, 2), 2);
  EXPECT_NE(Output(console).find("Pressez une touche pour continuer . . ."), std::string::npos);
}

}  // namespace
}  // namespace vls
