#include "platform/terminal/console.h"

#include <errno.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"
#include "platform/exit_steps.h"
#include "util/run_exit.h"
#include "util/words.h"

namespace vls::platform {
namespace {

int PositiveNumber(const char* text) {
  if (!text || !*text) return 0;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value <= 0 || value > 10000) return 0;
  return static_cast<int>(value);
}

// The SGR colour number of a PC colour: the PC orders blue, green, red; ANSI red, green, blue.
int AnsiColour(int pc) {
  static constexpr int kOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kOrder[pc & 7];
}

constexpr size_t kFlushAt = 1 << 16;

// Whether the last byte that reached standard output left a line open, for a signal's end of
// the run: the shell's prompt must not follow the pause prompt on the same line.
std::atomic<bool> g_lineOpen{false};
// Whether the terminal was left in a colour other than its own, for the same end.
std::atomic<bool> g_coloured{false};
std::atomic<int> g_outputFd{-1};

void EndOpenLineOnSignal() {
  int fd = g_outputFd.load();
  if (fd < 0) return;
  if (g_coloured.load()) {
    ssize_t ignored = ::write(fd, "\x1b[0m", 4);
    (void)ignored;
  }
  if (g_lineOpen.load()) {
    ssize_t ignored = ::write(fd, "\n", 1);
    (void)ignored;
  }
}

// A stop leaves the terminal in its own colours for the shell.
void ResetColoursOnStop() {
  int fd = g_outputFd.load();
  if (fd >= 0 && g_coloured.load()) {
    ssize_t ignored = ::write(fd, "\x1b[0m", 4);
    (void)ignored;
  }
}

}  // namespace

bool IsConsole(int fd) { return isatty(fd) == 1; }

std::string WriteErrorText(int error) {
  return std::string("vls: write error: ") + std::strerror(error);
}

void WriteStandardError(std::string_view line) {
  std::string text(line);
  text += '\n';
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(2, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

Console::Options Console::FromEnvironment() {
  Options options;
  options.terminal = IsConsole(1);
  // Raw bytes go only where no terminal reads them: on a terminal a byte of a name would act
  // as a control (ESC, BEL), so the glyphs stay there.
  const char* codepage = std::getenv("VLS_CODEPAGE");
  options.rawCodePage = codepage && std::strcmp(codepage, "437") == 0 && !options.terminal;
  const char* noColor = std::getenv("NO_COLOR");
  options.mono = noColor && *noColor;
  struct winsize size {};
  bool haveSize = options.terminal && ioctl(1, TIOCGWINSZ, &size) == 0;
  int columns = PositiveNumber(std::getenv("COLUMNS"));
  options.width = columns ? columns : (haveSize && size.ws_col ? size.ws_col : 80);
  int lines = PositiveNumber(std::getenv("LINES"));
  options.rows = lines ? lines : (haveSize && size.ws_row ? size.ws_row : 25);
  return options;
}

Console::Console(const Options& options) : options_(options) {
  if (options.fd >= 0 && g_outputFd.exchange(options.fd) < 0) {
    RegisterSignalOnlyStep(EndOpenLineOnSignal);
    RegisterStopSteps(ResetColoursOnStop, nullptr);
  }
}

Console::~Console() {
  try {
    Flush();
  } catch (...) {
  }
}

void Console::UpdateSize() {
  struct winsize size {};
  if (!options_.terminal || options_.fd < 0 || ioctl(options_.fd, TIOCGWINSZ, &size) != 0) return;
  if (!PositiveNumber(std::getenv("COLUMNS")) && size.ws_col) options_.width = size.ws_col;
  if (!PositiveNumber(std::getenv("LINES")) && size.ws_row) options_.rows = size.ws_row;
}

namespace {

// True when the eight bytes at `p` are all printable ASCII (0x20 to 0x7E).
bool EightPrintable(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return OutsidePrintable(v) == 0;
}

}  // namespace

void Console::Encode(bool raw, std::string_view cp437, std::string& out) {
  if (raw) {
    out += cp437;
    return;
  }
  // Printable ASCII is the same in both forms: copy such runs whole. Most writes are
  // nothing else: eight bytes at a time, the last eight overlapping the ones before.
  const char* p = cp437.data();
  size_t n = cp437.size();
  size_t at = 0;
  while (at + 8 <= n && EightPrintable(p + at)) at += 8;
  if (at < n && n >= 8 && at + 8 > n && EightPrintable(p + n - 8)) at = n;
  while (at < n && static_cast<unsigned char>(p[at]) >= 0x20 &&
         static_cast<unsigned char>(p[at]) < 0x7F) {
    ++at;
  }
  size_t start = 0;
  size_t i = at;
  while (i < cp437.size()) {
    if (i + 8 <= cp437.size() && EightPrintable(cp437.data() + i)) {
      i += 8;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(cp437[i]);
    if (c >= 0x20 && c < 0x7F) {
      ++i;
      continue;
    }
    out.append(cp437.data() + start, i - start);
    out += Cp437Glyph(c);
    start = ++i;
  }
  out.append(cp437.data() + start, cp437.size() - start);
}

void Console::Write(std::string_view cp437) {
  Encode(options_.rawCodePage, cp437, buffer_);
  column_ += static_cast<int>(cp437.size());
  if (buffer_.size() >= kFlushAt) Flush();
}

void Console::WriteEncodedLines(std::string_view lines) {
  buffer_ += lines;
  column_ = 0;
  if (buffer_.size() >= kFlushAt) Flush();
}

void Console::WriteHostText(std::string_view text) {
  if (!options_.terminal) {
    buffer_ += text;
    column_ += static_cast<int>(text.size());
  } else {
    for (size_t i = 0; i < text.size();) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (c < 0x20 || c == 0x7F) {
        buffer_ += Cp437Glyph(c);
        ++i;
      } else {
        size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        std::string_view one = text.substr(i, length);
        // C1 controls (U+0080 to U+009F, lead byte 0xC2) act on some terminals too.
        bool control = one.size() == 2 && c == 0xC2 && static_cast<unsigned char>(one[1]) < 0xA0;
        bool valid = one.size() == length && IsUtf8(one);
        buffer_ += valid && !control ? one : std::string_view("?");
        i += valid ? length : 1;
      }
      column_ += 1;
    }
  }
  if (buffer_.size() >= kFlushAt) Flush();
}

void Console::EndLine() {
  buffer_ += '\n';
  column_ = 0;
  if (buffer_.size() >= kFlushAt) Flush();
}

void Console::WriteControl(std::string_view sequence) {
  if (IsTerminal()) buffer_ += sequence;
}

void Console::SetAttribute(uint8_t attribute) {
  if (attribute == attribute_) return;
  attribute_ = attribute;
  if (!IsTerminal()) return;
  if (IsMono()) {
    // A monochrome screen has no colours, only normal and reverse video: a light grey
    // background is shown reversed, everything else plainly.
    bool reverse = (attribute & 0x70) == 0x70;
    if (reverse != reverse_) WriteControl(reverse ? "\x1b[0;7m" : "\x1b[0m");
    reverse_ = reverse;
    return;
  }
  if (attribute == kStartAttribute) {
    WriteControl("\x1b[0m");
    return;
  }
  int fg = attribute & 0x0F;
  int bg = (attribute >> 4) & 0x07;
  std::string seq = "\x1b[0;";
  seq += std::to_string((fg & 8 ? 90 : 30) + AnsiColour(fg));
  seq += ';';
  // Black, the start-up background, is the terminal's own background.
  seq += bg == 0 ? "49" : std::to_string(40 + AnsiColour(bg));
  seq += 'm';
  WriteControl(seq);
}

void Console::ClearScreen() { WriteControl("\x1b[H\x1b[2J"); }
void Console::ClearToEndOfLine() { WriteControl("\x1b[K"); }
void Console::ClearToEndOfScreen() { WriteControl("\x1b[J"); }

void Console::MoveTo(int row, int column) {
  WriteControl("\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H");
  column_ = column;
}

void Console::HideCursor() { WriteControl("\x1b[?25l"); }
void Console::ShowCursor() { WriteControl("\x1b[?25h"); }

void Console::MoveToColumn(int column) {
  if (IsTerminal()) {
    WriteControl("\r");
    if (column > 0) WriteControl("\x1b[" + std::to_string(column) + "C");
  }
  column_ = column;
}

void Console::Flush() {
  if (broken_) buffer_.clear();
  if (buffer_.empty()) return;
  if (options_.fd < 0) {
    captured_ += buffer_;
    buffer_.clear();
    return;
  }
  const char* p = buffer_.data();
  size_t left = buffer_.size();
  while (left > 0) {
    ssize_t n = ::write(options_.fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The output is gone for good: a closed pipe ends the run quietly, any other failure
      // (a full disk, an I/O error) says so, since what was written is cut short.
      int error = n < 0 ? errno : EIO;
      buffer_.clear();
      broken_ = true;
      throw RunExit{{}, 1, error == EPIPE ? std::string() : WriteErrorText(error)};
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  g_lineOpen.store(buffer_.back() != '\n');
  g_coloured.store(IsTerminal() && (attribute_ != kStartAttribute));
  buffer_.clear();
}

}  // namespace vls::platform
