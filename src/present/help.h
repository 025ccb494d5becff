#pragma once
// The help pages: a full-screen browser on a terminal, a plain print when the output is
// redirected. The pages are the packed kHelpText; their lines carry colour escapes, a caret
// and a hexadecimal digit that set the colour of the rest of the line.
#include <functional>
#include <string>
#include <string_view>

#include "platform/terminal/console.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "present/title.h"

namespace vls {

constexpr int kPublicHelpPages = 9;
constexpr int kHiddenHelpPage = 10;

// Draws a help line with its colour escapes at `column` and `row`, on `background`, with at
// most `limit` visible characters. A display without colours draws every character in white.
void DrawEscapedText(platform::TextScreen& screen, std::string_view text, int column, int row,
                     int background, int limit, bool colourDisplay);
// The characters of a help line that take room, its escapes left out.
std::string PlainHelpLine(std::string_view text);

// The browser's state and drawing, apart from the terminal it runs on.
class HelpBrowser {
 public:
  HelpBrowser(platform::Console& console, platform::Keyboard& keyboard, bool colourDisplay);
  // Shows page 1 and follows the keys until ESC. A key that leaves the page as it is draws
  // nothing. When the keyboard reports a screen change (a resize, the run continued after a
  // stop), `restart` starts the terminal over and the page is drawn again at the new size.
  void Run(const std::function<void()>& restart = {});
  const platform::TextScreen& screen() const { return screen_; }
  int page() const { return page_; }

 private:
  void DrawFrame();
  void DrawPage();
  // Applies one key to the page; false for ESC.
  bool ApplyKey(int key);

  platform::Console& console_;
  platform::Keyboard& keyboard_;
  bool colour_;
  platform::TextScreen screen_;
  int page_ = 1;
  int pageOnScreen_ = 0;
};

// The browser on the terminal, which it clears and gives back with the cursor below the page.
void BrowseHelp(platform::Console& console, platform::Keyboard& keyboard, const OutputMode& mode);
// The nine pages as plain text, each under its number and title, then the order form.
void PrintHelp(platform::Console& console);

// Answers "?" and "/?": the browser when the output is the terminal, otherwise the title line
// and the plain print; `plainPrint` asks for the print even on a terminal. Ends the run with
// exit code 0.
[[noreturn]] void AnswerHelp(platform::Console& console, const OutputMode& mode,
                             const TitleData& title, bool plainPrint);

}  // namespace vls
