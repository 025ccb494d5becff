/*
 * Settles how the run writes its output and composes the title line. InitOutputMode takes a
 * snapshot of the console; the functions after it act on that OutputMode, and a mono or redirected
 * one gets the family word as plain text instead of in colours.
 */
#include "present/title.h"

#include <algorithm>
#include <chrono>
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
  // A console of 25 rows gives 24; one that reports a single row or none still gets 1.
  mode.pageLength = console.Rows() - 1 > 0 ? console.Rows() - 1 : 1;
  return mode;
}

void ReattachOutput(platform::Console& console, const OutputMode& mode) {
  if (mode.outputRedirected) console.UsePlainStream();
}

void TitleLine(platform::Console& console, const OutputMode& mode, const TitleData& title,
               const std::string& tail, bool rightAlign) {
  // The right-aligned tail is padded by counting from column 0, so an open line is ended first.
  if (console.Column() != 0) console.EndLine();
  console.ClearToEndOfScreen();
  console.Write(title.titleText + " " + title.versionText + kNotice);
  if (mode.monoDisplay || mode.outputRedirected) {
    console.Write(kFamilyWord);
  } else {
    // Four different bright colours, freshly drawn for each title line; never the colour of
    // bright text on black that the line is written in.
    uint8_t saved = console.Attribute();
    std::vector<uint8_t> colours;
    // Six candidates, or five when the saved colour is among them, so the four picks below stay in
    // range.
    for (uint8_t c = 9; c <= 14; ++c) {
      if (saved < 8 || saved > 15 || c != saved) colours.push_back(c);
    }
    std::mt19937 random(
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::shuffle(colours.begin(), colours.end(), random);
    for (int i = 0; i < 4; ++i) {
      console.SetForeground(colours[i]);
      console.Write(kFamilyWord[i]);
    }
    console.SetAttribute(saved);
  }
  if (rightAlign) {
    // With a title of 20 characters and version 1.35 this is 79 - (20 + 1 + 4 + 11 + 4) = 39;
    // sizeof counts the closing null, hence each - 1.
    int field = 79 - static_cast<int>(title.titleText.size() + 1 + title.versionText.size() +
                                      sizeof kNotice - 1 + sizeof kFamilyWord - 1);
    console.Write(PadText(tail, field, false));
  } else {
    console.Write(" " + tail);
  }
  console.EndLine();
}

void TitleLineWithGap(platform::Console& console, const OutputMode& mode, const TitleData& title,
                      const std::string& tail, bool rightAlign) {
  TitleLine(console, mode, title, tail, rightAlign);
  console.EndLine();
}

}  // namespace vls
