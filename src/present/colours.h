#pragma once
// The colour definition file of /C"file": lines of a name pattern and a colour name, read once,
// then asked for the colour of every name the listing writes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "present/messages.h"

namespace vls {

struct ColourTable {
  bool loaded = false;  // a colour file is in effect
  int defaultFileColour = 7;
  int defaultDirColour = 7;
  std::vector<std::string> entries;  // the pattern lines, in file order, as they stand
};

// The colour number 0 to 15 of a colour name, by its first four characters (LMAG is light
// magenta, LGREY light green); -1 for any other text.
int ColourNumber(std::string_view text);

// Reads the upper-cased text of a colour file into `table`; both defaults start as
// `startColour`. Lines the grammar does not know change nothing.
void ParseColourText(std::string_view text, int startColour, ColourTable& table);

// The colour of a name as the listing shows it (any case, with its extension).
int LookupEntryColour(const ColourTable& table, const std::string& name, bool isDirectory);

// Opens a colour file named without a path somewhere other than the current directory.
using ColourFileFallback = std::function<std::unique_ptr<platform::File>(const std::string&)>;

// Loads the file of a /C option: `optionText` is what followed /C" (upper case), the name and
// its closing quote. A name with no path that is missing from the current directory is asked
// of `fallback`. Every failure ends the run with its message.
void LoadColourFile(const std::string& optionText, platform::Dos& dos,
                    const ColourFileFallback& fallback, const Language& language, int startColour,
                    ColourTable& table);

}  // namespace vls
