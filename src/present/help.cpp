/*
 * Shows the help text as pages to browse on the screen or prints it as plain lines. AnswerHelp
 * picks the way and then ends the run. For browsing, BrowseHelp sets up the screen session and
 * HelpBrowser loops over keys, composing into screen_ and showing that on the console. Colour
 * changes are written in the text as a caret and a hex digit; DrawEscapedText obeys them and
 * PlainHelpLine removes them.
 */
#include "present/help.h"

#include "platform/terminal/tty_keyboard.h"
#include "present/packed_text.h"
#include "util/run_exit.h"
#include "util/text.h"

namespace vls {
namespace {

// Page n has the title at index n - 1. PrintHelp relies on the leading blank and on the " ("
// before the page count.
constexpr const char* kTitles[kHiddenHelpPage] = {
    " Basic Options (1 of 9) ",
    " Advanced Control Options (2 of 9) ",
    " Advanced Control Options Cont'd (3 of 9) ",
    " Advanced Output Options (4 of 9) ",
    " Advanced Output Options Cont'd (5 of 9) ",
    " Colorizing Directory Listings (6 of 9) ",
    " Tips and Tricks (7 of 9) ",
    " Advanced Examples (8 of 9) ",
    " Info About Vane Directory (9 of 9) ",
    " The Secret Smile Screen (10 of 9!) ",
};

// The key hint of the bottom border: 52 visible characters.
constexpr std::string_view kKeyHint =
    " Use ^CPgUp^F and ^CPgDn^F to browse the pages, ^CESC^F to quit ";
// Kept by hand since the string's own length also counts the six two-character escapes. A changed
// hint needs a new count, or it will sit off centre: (80 - 52) / 2 + 1 starts it at column 15.
constexpr int kKeyHintVisible = 52;
constexpr int kLineLimit = 78;

constexpr int kBlue = 1;
constexpr int kWhite = 15;

constexpr int kKeyEscape = 27;
// Extended keys are 256 plus the scan code, which keeps them apart from characters: Home is 327,
// while plain 71 is 'G'.
constexpr int kKeyHome = 256 + 71;
constexpr int kKeyPageUp = 256 + 73;
constexpr int kKeyEnd = 256 + 79;
constexpr int kKeyPageDown = 256 + 81;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A caret at the end of the text or before anything but a hex digit is ordinary text and is shown.
bool IsEscape(std::string_view text, size_t i) {
  return text[i] == '^' && i + 1 < text.size() && HexValue(text[i + 1]) >= 0;
}

}  // namespace

void DrawEscapedText(platform::TextScreen& screen, std::string_view text, int column, int row,
                     int background, int limit, bool colourDisplay) {
  // The background goes in the high four bits: blue, 1, with white, 15, gives 0x1F.
  uint8_t base = static_cast<uint8_t>(background << 4);
  if (text.find('^') == std::string_view::npos) {
    screen.WriteAt(column, row, text.substr(0, static_cast<size_t>(limit)), base | kWhite);
    return;
  }
  int colour = kWhite;
  int shown = 0;
  for (size_t i = 0; i < text.size() && shown < limit; ++i) {
    if (IsEscape(text, i)) {
      // The digit is consumed even without colour, and `shown` does not grow, so escapes never use
      // up `limit`.
      int value = HexValue(text[++i]);
      colour = colourDisplay ? value : kWhite;
      continue;
    }
    // Text in the colour of the background would vanish: it stands on cyan instead.
    uint8_t attr = colour == background ? static_cast<uint8_t>(0x30 + colour)
                                        : static_cast<uint8_t>(base | colour);
    screen.Put(column + shown, row, text[i], attr);
    ++shown;
  }
}

std::string PlainHelpLine(std::string_view text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsEscape(text, i)) {
      ++i;
    } else {
      plain += text[i];
    }
  }
  return plain;
}

HelpBrowser::HelpBrowser(platform::Console& console, platform::Keyboard& keyboard,
                         bool colourDisplay)
    : console_(console), keyboard_(keyboard), colour_(colourDisplay) {}

// Run calls this once, before any page. DrawPage repaints just the title row and the inside, so
// the side borders and the key hint come from here.
void HelpBrowser::DrawFrame() {
  uint8_t frame = colour_ ? 0x1F : 0x0F;
  screen_.Clear(platform::Console::kStartAttribute);
  screen_.Frame(1, 1, platform::TextScreen::kColumns, platform::TextScreen::kRows, frame);
  DrawEscapedText(screen_, kKeyHint, (80 - kKeyHintVisible) / 2 + 1, 24, colour_ ? kBlue : 0,
                  kLineLimit, colour_);
}

void HelpBrowser::DrawPage() {
  uint8_t inside = colour_ ? 0x1F : 0x0F;
  // The border is laid again under the title first, or the ends of a longer earlier title would
  // remain.
  screen_.WriteCentred(1, std::string(50, '\xCD'), inside);
  screen_.WriteCentred(1, kTitles[page_ - 1], colour_ ? 0x5B : 0x70);
  screen_.Fill(2, 2, 79, 23, ' ', inside);
  screen_.SetWindow(2, 3, 80, 23);
  int background = colour_ ? kBlue : 0;
  ForEachPageLine(kHelpText, page_, [&](const std::string& line) {
    DrawEscapedText(screen_, line, screen_.CursorColumn() + 1, screen_.CursorRow(), background,
                    kLineLimit, colour_);
    screen_.NewLine();
  });
  // Tells Run that this page is drawn; until page_ differs again, no key causes a redraw.
  pageOnScreen_ = page_;
  screen_.Show(console_);
}

bool HelpBrowser::ApplyKey(int key) {
  switch (key) {
    case kKeyEscape:
      return false;
    case kKeyPageUp:
      if (page_ > 1) --page_;
      break;
    case kKeyPageDown:
      if (page_ < kPublicHelpPages) ++page_;
      break;
    case kKeyHome:
      page_ = 1;
      break;
    case kKeyEnd:
      // The test keeps End from moving back from the hidden page, which lies past the public ones;
      // Page Down stays put there too, while Page Up steps back.
      if (page_ < kPublicHelpPages) page_ = kPublicHelpPages;
      break;
    case 'S':
    case 's':
      page_ = kHiddenHelpPage;
      break;
    default:
      // '0' and unknown keys leave page_ alone, so Run just waits for the next key.
      if (key >= '1' && key <= '9') page_ = key - '0';
      break;
  }
  return true;
}

void HelpBrowser::Run(const std::function<void()>& restart) {
  DrawFrame();
  for (;;) {
    if (page_ != pageOnScreen_) DrawPage();
    int key = platform::ReadKeyCode(keyboard_);
    if (key == platform::kScreenChanged) {
      // Drawn again as a fresh start at the terminal's size now would draw it.
      console_.UpdateSize();
      // The size is updated before the restart and the showing, so both work with the new one.
      // screen_ still holds the page, so nothing needs composing again.
      if (restart) restart();
      screen_.Show(console_);
      continue;
    }
    if (!ApplyKey(key)) return;
  }
}

void BrowseHelp(platform::Console& console, platform::Keyboard& keyboard, const OutputMode& mode) {
  platform::ScreenSession session(console);
  HelpBrowser browser(console, keyboard, !mode.monoDisplay);
  // Screen changes are reported only while Run is there to handle them. The callback refers to
  // `session`, which outlives the call.
  keyboard.ReportScreenChanges(true);
  browser.Run([&session] { session.Restart(); });
  keyboard.ReportScreenChanges(false);
  session.End(platform::TextScreen::kRows);
}

void PrintHelp(platform::Console& console) {
  for (int page = 1; page <= kPublicHelpPages; ++page) {
    // " Basic Options (1 of 9) " is cut before " (", and with the number in front it prints as "1.
    // Basic Options".
    std::string title = kTitles[page - 1];
    console.Write(DecimalText(page) + "." + title.substr(0, title.find(" (")));
    console.EndLine();
    console.EndLine();
    ForEachPageLine(kHelpText, page, [&](const std::string& line) {
      console.Write(PlainHelpLine(line));
      console.EndLine();
    });
    console.EndLine();
    console.EndLine();
  }
  console.Write("10. Order Form");
  console.EndLine();
  console.EndLine();
  PrintPackedPage(console, kInfoText, 2);
}

void AnswerHelp(platform::Console& console, const OutputMode& mode, const TitleData& title,
                bool plainPrint) {
  if (plainPrint || mode.outputRedirected) {
    // `mode` is const, so the changes for a plain print are made in a copy; with mere redirection
    // the copy stays as it was.
    OutputMode plain = mode;
    if (plainPrint) {
      console.UsePlainStream();
      plain.outputRedirected = plain.monoDisplay = true;
    }
    TitleLineWithGap(console, plain, title, "");
    PrintHelp(console);
  } else {
    // The kit's Ctrl-Break handling is still on here: Ctrl-C ends the run as a signal would.
    std::unique_ptr<platform::Keyboard> keyboard = platform::OpenTerminalKeyboard(false);
    BrowseHelp(console, *keyboard, mode);
  }
  // Both branches end here, so this function does not return to its caller. The keyboard's block
  // is already left by now, which puts the terminal's mode back before the exit is thrown.
  throw RunExit{{}, 0};
}

}  // namespace vls
