#pragma once
// A PC text screen of 80 columns and 24 rows for full-screen pages: cells of a code page 437
// character and an attribute, a text window with a cursor in it, frames and centred texts.
// The cells are drawn on the terminal in one go, as far as the terminal reaches, so a larger
// terminal shows them in its top-left corner and a smaller one the part that fits.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/terminal/console.h"

namespace vls::platform {

class TextScreen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 24;
  struct Cell {
    char ch = ' ';
    uint8_t attr = Console::kStartAttribute;
  };

  // Columns and rows count from 1, as on the PC. Anything outside the screen is left out.
  // Blanks the whole screen in `attr`; the window becomes the whole screen, the cursor its
  // top-left corner.
  void Clear(uint8_t attr);
  void Fill(int left, int top, int right, int bottom, char ch, uint8_t attr);
  // Double lines at the top and bottom, single lines at the sides.
  void Frame(int left, int top, int right, int bottom, uint8_t attr);
  void Put(int column, int row, char ch, uint8_t attr);
  void WriteAt(int column, int row, std::string_view text, uint8_t attr);
  void WriteCentred(int row, std::string_view text, uint8_t attr);

  // The text window; the cursor goes to its top-left corner.
  void SetWindow(int left, int top, int right, int bottom);
  int CursorColumn() const { return cursorColumn_; }
  int CursorRow() const { return cursorRow_; }
  // The cursor to the start of the window's next row; at its bottom the window scrolls up.
  void NewLine();

  const Cell& At(int column, int row) const { return cells_[Index(column, row)]; }
  // The characters of one row, for tests.
  std::string RowText(int row) const;

  // Draws every cell that the terminal has room for, then parks the cursor at the top-left.
  void Show(Console& console) const;

 private:
  static bool Inside(int column, int row) {
    return column >= 1 && column <= kColumns && row >= 1 && row <= kRows;
  }
  static size_t Index(int column, int row) {
    return static_cast<size_t>((row - 1) * kColumns + (column - 1));
  }

  std::array<Cell, kColumns * kRows> cells_{};
  int windowLeft_ = 1, windowTop_ = 1, windowRight_ = kColumns, windowBottom_ = kRows;
  int cursorColumn_ = 1, cursorRow_ = 1;
};

// Holds the terminal for a full-screen page: the screen is cleared and the cursor hidden until
// End, which puts the cursor back at column 1 of `row`, visible, in the terminal's colours, and
// ends that line so that what follows starts below the page. A signal does the same, and so
// does a stop, for the while the run is stopped.
class ScreenSession {
 public:
  explicit ScreenSession(Console& console);
  ~ScreenSession();
  ScreenSession(const ScreenSession&) = delete;
  ScreenSession& operator=(const ScreenSession&) = delete;
  // Starts over as a new session would, at the terminal's size now (after a resize, or when
  // the run goes on after a stop): the screen cleared, the cursor hidden, for the page to be
  // drawn again.
  void Restart();
  void End(int row);

 private:
  void Begin();

  Console& console_;
  bool ended_ = false;
};

}  // namespace vls::platform
