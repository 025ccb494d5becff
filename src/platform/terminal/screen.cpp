#include "platform/terminal/screen.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/exit_steps.h"

namespace vls::platform {
namespace {

// Frame characters in code page 437.
constexpr char kTopLeft = '\xD5';
constexpr char kTopRight = '\xB8';
constexpr char kBottomLeft = '\xD4';
constexpr char kBottomRight = '\xBE';
constexpr char kDouble = '\xCD';
constexpr char kSingle = '\xB3';

// What a signal writes while a session holds the screen: colours back, cursor visible and
// below the page. Built before the session starts, so the handler only writes it.
char g_restore[48];
volatile sig_atomic_t g_restoreLength = 0;
volatile sig_atomic_t g_sessionActive = 0;
int g_restoreFd = 1;

void WriteRestore() {
  ssize_t ignored = ::write(g_restoreFd, g_restore, static_cast<size_t>(g_restoreLength));
  (void)ignored;
}

void RestoreScreenOnSignal() {
  if (!g_sessionActive) return;
  g_sessionActive = 0;
  WriteRestore();
}

// A stop leaves the page as a signal's end would, and the session stays: its owner draws the
// page again when the run goes on.
void RestoreScreenOnStop() {
  if (g_sessionActive) WriteRestore();
}

}  // namespace

void TextScreen::Clear(uint8_t attr) {
  cells_.fill(Cell{' ', attr});
  SetWindow(1, 1, kColumns, kRows);
}

void TextScreen::Fill(int left, int top, int right, int bottom, char ch, uint8_t attr) {
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) Put(column, row, ch, attr);
  }
}

void TextScreen::Frame(int left, int top, int right, int bottom, uint8_t attr) {
  for (int column = left + 1; column < right; ++column) {
    Put(column, top, kDouble, attr);
    Put(column, bottom, kDouble, attr);
  }
  for (int row = top + 1; row < bottom; ++row) {
    Put(left, row, kSingle, attr);
    Put(right, row, kSingle, attr);
  }
  Put(left, top, kTopLeft, attr);
  Put(right, top, kTopRight, attr);
  Put(left, bottom, kBottomLeft, attr);
  Put(right, bottom, kBottomRight, attr);
}

void TextScreen::Put(int column, int row, char ch, uint8_t attr) {
  if (Inside(column, row)) cells_[Index(column, row)] = Cell{ch, attr};
}

void TextScreen::WriteAt(int column, int row, std::string_view text, uint8_t attr) {
  for (char ch : text) Put(column++, row, ch, attr);
}

void TextScreen::WriteCentred(int row, std::string_view text, uint8_t attr) {
  int length = static_cast<int>(text.size());
  WriteAt((kColumns - length) / 2 + 1, row, text, attr);
}

void TextScreen::SetWindow(int left, int top, int right, int bottom) {
  windowLeft_ = std::clamp(left, 1, kColumns);
  windowRight_ = std::clamp(right, windowLeft_, kColumns);
  windowTop_ = std::clamp(top, 1, kRows);
  windowBottom_ = std::clamp(bottom, windowTop_, kRows);
  cursorColumn_ = windowLeft_;
  cursorRow_ = windowTop_;
}

void TextScreen::NewLine() {
  cursorColumn_ = windowLeft_;
  if (cursorRow_ < windowBottom_) {
    ++cursorRow_;
    return;
  }
  // The window's rows move up by one and its last row is blanked in the attribute it had.
  for (int row = windowTop_; row < windowBottom_; ++row) {
    for (int column = windowLeft_; column <= windowRight_; ++column) {
      cells_[Index(column, row)] = cells_[Index(column, row + 1)];
    }
  }
  for (int column = windowLeft_; column <= windowRight_; ++column) {
    cells_[Index(column, windowBottom_)].ch = ' ';
  }
}

std::string TextScreen::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= kColumns; ++column) text += At(column, row).ch;
  return text;
}

void TextScreen::Show(Console& console) const {
  int rows = std::min(kRows, console.Rows());
  int columns = std::min(kColumns, console.Width());
  for (int row = 1; row <= rows; ++row) {
    console.MoveTo(row - 1, 0);
    for (int column = 1; column <= columns; ++column) {
      const Cell& cell = At(column, row);
      console.SetAttribute(cell.attr);
      console.Write(cell.ch);
    }
  }
  console.SetAttribute(Console::kStartAttribute);
  console.MoveTo(0, 0);
  console.Flush();
}

ScreenSession::ScreenSession(Console& console) : console_(console) {
  static bool registered = false;
  if (!registered) {
    RegisterSignalRestore(RestoreScreenOnSignal);
    RegisterStopSteps(RestoreScreenOnStop, nullptr);
    registered = true;
  }
  Begin();
}

void ScreenSession::Restart() {
  if (!ended_) Begin();
}

void ScreenSession::Begin() {
  g_sessionActive = 0;
  if (console_.IsTerminal()) {
    // The row just below the page, or the terminal's last row when the page does not fit.
    int row = std::min(TextScreen::kRows, std::max(console_.Rows(), 1));
    int n = std::snprintf(g_restore, sizeof g_restore, "\x1b[0m\x1b[?25h\x1b[%d;1H\n", row);
    g_restoreLength = n > 0 && n < static_cast<int>(sizeof g_restore) ? n : 0;
    g_sessionActive = 1;
  }
  console_.SetAttribute(Console::kStartAttribute);
  console_.ClearScreen();
  console_.HideCursor();
  console_.Flush();
}

ScreenSession::~ScreenSession() {
  if (ended_) return;
  try {
    End(TextScreen::kRows);
  } catch (...) {
  }
}

void ScreenSession::End(int row) {
  ended_ = true;
  g_sessionActive = 0;
  console_.SetAttribute(Console::kStartAttribute);
  console_.MoveTo(std::min(row, std::max(console_.Rows(), 1)) - 1, 0);
  console_.ShowCursor();
  console_.EndLine();
  console_.Flush();
}

}  // namespace vls::platform
