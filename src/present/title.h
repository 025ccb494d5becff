#pragma once
// The output mode decided at start-up and the title line that heads listings.
#include <string>

#include "platform/terminal/console.h"

namespace vls {

struct OutputMode {
  bool outputRedirected = false;  // standard output is not the terminal
  bool monoDisplay = false;       // no colours (NO_COLOR, or no terminal)
  int pageLength = 24;            // rows - 1
};

// The output mode of the run. /BIOS asks for nothing here: a terminal has one way of being
// written.
OutputMode InitOutputMode(const platform::Console& console);
// With the output redirected, everything from now on is written as a plain stream.
void ReattachOutput(platform::Console& console, const OutputMode& mode);

struct TitleData {
  std::string titleText;
  std::string versionText = "1.35";
};

// "VLS - Vane Directory 1.35 ..." and the tail, right-aligned to end in column 79 when
// `rightAlign` is set.
void TitleLine(platform::Console& console, const OutputMode& mode, const TitleData& title,
               const std::string& tail, bool rightAlign);
// The title line followed by an empty line.
void TitleLineWithGap(platform::Console& console, const OutputMode& mode, const TitleData& title,
                      const std::string& tail, bool rightAlign = false);

}  // namespace vls
