#include "present/title.h"

#include <algorithm>
#include <random>
#include <vector>

#include "util/text.h"

namespace vls {
namespace {

constexpr const char kNotice[] = " (C) 1991, ";  // 11 characters
constexpr const char kFamilyWord[] = "Vane";

}  // namespace

OutputMode InitOutputMode(const platform::Console& console) {
  OutputMode mode;
  mode.outputRedirected = !console.IsTerminal();
  mode.monoDisplay = console.IsMono();
  mode.pageLength = console.Rows() - 1 > 0 ? console.Rows() - 1 : 1;
  return mode;
}

void TitleLine(platform::Console& console, const OutputMode& mode, const TitleData& title,
               const std::string& tail, bool rightAlign) {
  if (console.Column() != 0) console.EndLine();
  console.ClearToEndOfScreen();
  console.Write(title.titleText + " " + title.versionText + kNotice);
  if (mode.monoDisplay || mode.outputRedirected) {
    console.Write(kFamilyWord);
  } else {
    // Four different bright colours, freshly drawn for each title line.
    std::vector<uint8_t> colours = {9, 10, 11, 12, 13, 14};
    std::mt19937 random(std::random_device{}());
    std::shuffle(colours.begin(), colours.end(), random);
    uint8_t saved = console.Attribute();
    for (int i = 0; i < 4; ++i) {
      console.SetForeground(colours[i]);
      console.Write(kFamilyWord[i]);
    }
    console.SetAttribute(saved);
  }
  if (rightAlign) {
    int field = 79 - static_cast<int>(title.titleText.size() + 1 + title.versionText.size() +
                                      sizeof kNotice - 1 + sizeof kFamilyWord - 1);
    console.Write(PadText(tail, field, false));
  } else {
    console.Write(" " + tail);
  }
  console.EndLine();
}

void TitleLineWithGap(platform::Console& console, const OutputMode& mode, const TitleData& title,
                      const std::string& tail) {
  TitleLine(console, mode, title, tail, false);
  console.EndLine();
}

}  // namespace vls
