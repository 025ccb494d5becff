#pragma once
// The one writer of standard output. Text arrives as code page 437 bytes and leaves as UTF-8
// (each byte its glyph, control bytes included), or raw with VLS_CODEPAGE=437 where standard
// output is no terminal. Colours and cursor moves become ANSI sequences, and only on a
// terminal. A write that fails ends the run: quietly for a closed pipe, with a line on
// standard error for anything else.
#include <cstdint>
#include <string>
#include <string_view>

namespace vls::platform {

class Console {
 public:
  struct Options {
    int fd = 1;               // where the bytes go; -1 collects them in captured()
    bool terminal = false;    // standard output is a terminal
    bool rawCodePage = false;  // VLS_CODEPAGE=437 and no terminal: bytes as they are
    bool mono = false;        // NO_COLOR: no colour sequences
    int width = 80;
    int rows = 25;
  };
  // Reads the environment (COLUMNS, LINES, NO_COLOR, VLS_CODEPAGE) and the terminal on fd 1.
  static Options FromEnvironment();

  explicit Console(const Options& options);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void Write(std::string_view cp437);
  void Write(char c) { Write(std::string_view(&c, 1)); }
  // Appends to `out` the bytes that Write gives for `cp437`, in raw code page 437 or UTF-8.
  // Needs no console: other threads make text ahead with it.
  static void Encode(bool raw, std::string_view cp437, std::string& out);
  bool RawCodePage() const { return options_.rawCodePage; }
  // Whole lines in the form Encode gives, each with its line end.
  void WriteEncodedLines(std::string_view lines);
  // Host text (a host path, UTF-8 or not) as the host holds it: the bytes as they are where
  // the output is no terminal, so that a pipe gets names it can open; on a terminal each
  // control character shows as its glyph and each byte that is no character as "?", so that
  // no name can act on the terminal.
  void WriteHostText(std::string_view text);
  void EndLine();
  // Column since the last line end, counting from 0.
  int Column() const { return column_; }

  // The screen: standard output is a terminal and no plain stream has taken its place.
  bool IsTerminal() const { return options_.terminal && !plain_; }
  bool IsMono() const { return options_.mono || !IsTerminal(); }
  int Width() const { return options_.width; }
  int Rows() const { return options_.rows; }
  // Takes the terminal's size again (after a resize), where COLUMNS and LINES do not fix it.
  void UpdateSize();

  // Text attribute in the PC form: foreground in the low four bits, background in bits 4-6.
  // 0x07 stands for the terminal's default colours.
  uint8_t Attribute() const { return attribute_; }
  void SetAttribute(uint8_t attribute);
  void SetForeground(uint8_t colour) { SetAttribute((attribute_ & 0xF0) | (colour & 0x0F)); }
  static constexpr uint8_t kStartAttribute = 0x07;

  // Cursor and screen control; each writes nothing when output is not a terminal.
  void ClearScreen();
  void ClearToEndOfLine();
  void ClearToEndOfScreen();
  void MoveToColumn(int column);
  // Puts the cursor at a row and column of the screen, both counted from 0.
  void MoveTo(int row, int column);
  void HideCursor();
  void ShowCursor();
  // From now on the output is a plain stream, as when it is redirected: no colour, no cursor
  // move, even on a terminal.
  void UsePlainStream() { plain_ = true; }
  // From now on colours reach a terminal even where NO_COLOR asked for a monochrome display:
  // the user named a colour file, and an explicit request wins over the environment.
  void AllowColours() { options_.mono = false; }

  void Flush();
  // What was written when Options::fd is -1.
  const std::string& captured() const { return captured_; }

 private:
  void Emit(std::string_view utf8);
  void WriteControl(std::string_view sequence);

  Options options_;
  int column_ = 0;
  uint8_t attribute_ = kStartAttribute;
  std::string buffer_;
  std::string captured_;
  bool broken_ = false;  // a write failed: the output is gone for good
  bool plain_ = false;
  bool reverse_ = false;  // a monochrome screen shows an attribute in reverse video
};

// True when `fd` is the terminal (the console's input or output), not a file, pipe or device.
bool IsConsole(int fd);
// The line that reports a failed write of standard output: "vls: write error: " and the
// system's message for `error`.
std::string WriteErrorText(int error);
// Writes `line` (UTF-8) and a line end to standard error, which is never buffered: the lines
// that say why a run could not go on.
void WriteStandardError(std::string_view line);

}  // namespace vls::platform
