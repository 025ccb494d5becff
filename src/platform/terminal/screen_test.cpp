/*
 * Checks TextScreen through its cells and through the bytes that Show leaves in a capturing
 * console.
 */
#include "platform/terminal/screen.h"

#include <gtest/gtest.h>

#include <string>

namespace vls::platform {
namespace {

Console::Options Terminal(int width, int rows) {
  Console::Options o;
  o.fd = -1;
  // Cursor moves are written only for a terminal, and the expected output of Show contains them.
  o.terminal = true;
  o.width = width;
  o.rows = rows;
  return o;
}

TEST(ScreenTest, ASmallTerminalShowsTheTopLeftPart) {
  TextScreen screen;
  screen.Clear(0x07);
  screen.WriteAt(1, 1, "abcdefghijkl", 0x07);
  screen.WriteAt(1, 3, "row three", 0x07);
  Console console(Terminal(5, 2));
  screen.Show(console);
  // Attribute 0x07 is the console's starting one, so no colour sequence stands between the moves.
  EXPECT_EQ(console.captured(), "\x1b[1;1Habcde\x1b[2;1H     \x1b[1;1H");
}

TEST(ScreenTest, TheWindowScrollsAtItsBottom) {
  TextScreen screen;
  screen.Clear(0x1F);
  screen.Frame(1, 1, 80, 24, 0x1F);
  screen.SetWindow(2, 22, 80, 23);
  EXPECT_EQ(screen.CursorColumn(), 2);
  EXPECT_EQ(screen.CursorRow(), 22);
  for (const char* line : {"one", "two", "three"}) {
    screen.WriteAt(screen.CursorColumn(), screen.CursorRow(), line, 0x1F);
    screen.NewLine();
  }
  // The second and third NewLine each scroll: "one" is overwritten by "two", then "two" by
  // "three", and row 23 ends blank.
  EXPECT_EQ(screen.RowText(22).substr(0, 6), "\xB3three");
  EXPECT_EQ(screen.RowText(23).substr(0, 4), "\xB3   ");
  EXPECT_EQ(screen.RowText(24)[0], '\xD4');  // below the window nothing moves
  EXPECT_EQ(screen.RowText(21).substr(0, 4), "\xB3   ");
}

TEST(ScreenTest, OutsideTheScreenNothingIsWritten) {
  TextScreen screen;
  screen.Clear(0x07);
  // The "z" falls on column 81, which unchecked would index row 2, column 1.
  screen.WriteAt(79, 1, "xyz", 0x07);
  screen.Put(0, 1, 'q', 0x07);
  screen.Put(1, 25, 'q', 0x07);
  EXPECT_EQ(screen.RowText(1).substr(78), "xy");
  EXPECT_EQ(screen.RowText(1)[0], ' ');
}

}  // namespace
}  // namespace vls::platform
