/*
 * Checks key decoding with bytes sent through a pipe, and the terminal's mode changes with a
 * pseudo-terminal. The pipe tests hand the read end to OpenKeyboardOn, which owns it from then on,
 * so they close only the write end. The pseudo-terminal tests type on the master side, give the
 * keyboard its own slave descriptor, and read the mode through a second one that outlives the
 * keyboard.
 */
#include "platform/terminal/tty_keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace vls::platform {
namespace {

// Every key the bytes decode to, read through a pipe (no terminal mode involved).
std::vector<int> Keys(const std::string& bytes) {
  int p[2];
  EXPECT_EQ(pipe(p), 0);
  EXPECT_EQ(write(p[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  // Closing the write end gives the input an end; without it a lone ESC or a cut-off sequence
  // could still be continued, and the loop below would not be testing ended input.
  close(p[1]);
  std::unique_ptr<Keyboard> keyboard = OpenKeyboardOn(p[0], true);
  std::vector<int> keys;
  while (keyboard->KeyWaiting()) keys.push_back(keyboard->ReadKey());
  return keys;
}

TEST(TerminalKeyboardTest, EscapeSequencesBecomeExtendedKeys) {
  // An extended key takes two entries in `keys`: "\x1b[1;5A" must give 0 and then 72, the modifier
  // 5 being dropped.
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      {"letters", "ab", {'a', 'b'}},
      {"Ctrl-C", "\x03", {3}},
      {"Enter", "\r", {13}},
      {"erase key", "\x7f", {8}},
      {"lone ESC", "\x1b", {27}},
      {"up down right left", "\x1b[A\x1b[B\x1b[C\x1b[D", {0, 72, 0, 80, 0, 77, 0, 75}},
      {"application cursor keys", "\x1bOA\x1bOH\x1bOF", {0, 72, 0, 71, 0, 79}},
      {"home end", "\x1b[H\x1b[F\x1b[1~\x1b[4~", {0, 71, 0, 79, 0, 71, 0, 79}},
      {"ins del pgup pgdn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0, 82, 0, 83, 0, 73, 0, 81}},
      {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0, 59, 0, 60, 0, 61, 0, 62}},
      {"F5-F10",
       "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
       {0, 63, 0, 64, 0, 65, 0, 66, 0, 67, 0, 68}},
      {"F1 old xterm", "\x1b[11~", {0, 59}},
      {"console F1-F5", "\x1b[[A\x1b[[E", {0, 59, 0, 63}},
      {"modifiers are dropped", "\x1b[1;5A\x1b[3;2~", {0, 72, 0, 83}},
      {"unknown sequences give no key", "\x1b[23~x\x1b[99Zy", {'x', 'y'}},
      {"ESC then a key",
       "\x1b"
       "q",
       {27, 'q'}},
      {"UTF-8 e acute", "\xc3\xa9", {0x82}},
      {"UTF-8 without a glyph", "\xe2\x82\xac", {'_'}},
      {"cut-off sequence", "\x1b[", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Keys(c.bytes), c.keys) << c.what;
}

TEST(TerminalKeyboardTest, AnEndedInputNeverWaits) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  close(p[1]);
  std::unique_ptr<Keyboard> keyboard = OpenKeyboardOn(p[0], true);
  EXPECT_FALSE(keyboard->KeyWaiting());
  // An ended input reads as 27, the key that makes the help browser quit, so a lost terminal
  // cannot leave it looping.
  EXPECT_EQ(keyboard->ReadKey(), 27);
}

TEST(TerminalKeyboardTest, NothingWaitingOnASilentInput) {
  int p[2];
  // The write end stays open until the last line, so this input is silent rather than ended.
  ASSERT_EQ(pipe(p), 0);
  std::unique_ptr<Keyboard> keyboard = OpenKeyboardOn(p[0], true);
  EXPECT_FALSE(keyboard->KeyWaiting());
  ASSERT_EQ(write(p[1], "k", 1), 1);
  EXPECT_TRUE(keyboard->KeyWaiting());
  EXPECT_EQ(keyboard->ReadKey(), 'k');
  close(p[1]);
}

class TerminalKeyboardPty : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    // ptsname may return a static buffer, so the name is copied for the later opens.
    name_ = ptsname(master_);
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process.
    watch_ = open(name_.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(watch_, 0);
    ASSERT_EQ(tcgetattr(watch_, &before_), 0);
  }
  void TearDown() override {
    close(watch_);
    close(master_);
  }
  int OpenSlave() { return open(name_.c_str(), O_RDWR | O_NOCTTY); }
  struct termios Now() {
    struct termios t;
    EXPECT_EQ(tcgetattr(watch_, &t), 0);
    return t;
  }

  int master_ = -1, watch_ = -1;
  std::string name_;
  struct termios before_;
};

TEST_F(TerminalKeyboardPty, KeyModeWhileOpenAndTheOldModeAfterwards) {
  // Echo must be on at the start, or finding it off later would prove nothing.
  ASSERT_TRUE(before_.c_lflag & ECHO);
  {
    std::unique_ptr<Keyboard> keyboard = OpenKeyboardOn(OpenSlave(), true);
    struct termios t = Now();
    EXPECT_FALSE(t.c_lflag & ICANON);
    EXPECT_FALSE(t.c_lflag & ECHO);
    EXPECT_FALSE(t.c_lflag & ISIG);
    // No line end is sent: in canonical mode neither key would be delivered yet.
    ASSERT_EQ(write(master_, "\x03z", 2), 2);
    EXPECT_EQ(keyboard->ReadKey(), 3) << "Ctrl-C arrives as a key";
    EXPECT_EQ(keyboard->ReadKey(), 'z') << "no line needed";
  }
  // The block above has destroyed the keyboard, so this reads the mode its destructor left.
  struct termios after = Now();
  EXPECT_EQ(after.c_lflag, before_.c_lflag);
  EXPECT_EQ(after.c_iflag, before_.c_iflag);
}

TEST_F(TerminalKeyboardPty, SignalsStayOnWhenAsked) {
  std::unique_ptr<Keyboard> keyboard = OpenKeyboardOn(OpenSlave(), false);
  struct termios t = Now();
  EXPECT_TRUE(t.c_lflag & ISIG);
  EXPECT_FALSE(t.c_lflag & ECHO);
  // The restore that the exit steps and the signal handler run puts the mode back at once.
  RestoreTerminalMode();
  EXPECT_EQ(Now().c_lflag, before_.c_lflag);
  // A second call finds no changed mode and must do nothing.
  RestoreTerminalMode();
}

}  // namespace
}  // namespace vls::platform
