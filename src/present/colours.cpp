/*
 * Turns a colour file into a table and answers colour questions from it. LoadColourFile checks the
 * option, opens and reads the file, and passes its upper-cased text to ParseColourText, which cuts
 * it into lines for ParseLine. DEFAULT lines set the two default colours, while other lines are
 * stored unchecked. Their colour names are judged only in LookupEntryColour, which takes the first
 * usable match in file order.
 */
#include "present/colours.h"

#include "util/text.h"

namespace vls {
namespace {

constexpr size_t kLongestLine = 150;
// Files this large are no colour files; only their start is read.
constexpr int64_t kLargestFile = 65535;

// The colour names by the four characters that are compared, in colour-number order.
constexpr std::string_view kColourKeys[16] = {"BLAC", "BLUE", "GREE", "CYAN", "RED",  "MAGE",
                                              "BROW", "LGRA", "GRAY", "LBLU", "LGRE", "LCYA",
                                              "LRED", "LMAG", "YELL", "WHIT"};

// Only the space counts as a blank; a tab is an ordinary character. Text of nothing but blanks
// gives an empty view.
std::string_view SkipBlanks(std::string_view s) {
  size_t start = s.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string_view() : s.substr(start);
}

// One line of the file, trailing blanks dropped, into the table.
void ParseLine(std::string_view line, int startColour, ColourTable& table) {
  // Trailing blanks must go because ColourNumber compares four characters: "RED " would not equal
  // "RED". Leading blanks stay, since " GREEN" means an empty pattern with a colour.
  size_t end = line.find_last_not_of(' ');
  line = end == std::string_view::npos ? std::string_view() : line.substr(0, end + 1);
  size_t blank = line.find(' ');
  if (line.substr(0, blank) != "DEFAULT") {
    table.entries.emplace_back(line);
    return;
  }
  std::string_view rest =
      blank == std::string_view::npos ? std::string_view() : SkipBlanks(line.substr(blank));
  size_t wordEnd = rest.find(' ');
  std::string_view kind = rest.substr(0, wordEnd);
  std::string_view colourName =
      wordEnd == std::string_view::npos ? std::string_view() : SkipBlanks(rest.substr(wordEnd));
  int colour = ColourNumber(colourName);
  // An unknown or absent colour name resets the default instead of keeping an earlier one: after
  // "DEFAULT FILE RED", the line "DEFAULT FILE PINK" gives startColour again.
  if (colour < 0) colour = startColour;
  if (kind == "FILE") {
    table.defaultFileColour = colour;
  } else if (kind == "DIR") {
    table.defaultDirColour = colour;
  }
}

}  // namespace

int ColourNumber(std::string_view text) {
  // Shorter text is compared whole, so "RED" matches but "REDDISH", cut to "REDD", does not.
  std::string_view key = text.substr(0, 4);
  for (int n = 0; n < 16; ++n) {
    if (key == kColourKeys[n]) return n;
  }
  return -1;
}

void ParseColourText(std::string_view text, int startColour, ColourTable& table) {
  table.defaultFileColour = table.defaultDirColour = startColour;
  table.entries.clear();
  while (!text.empty()) {
    // A line ends at a line feed, which it consumes, or after 150 characters.
    size_t feed = text.find('\n');
    size_t length = feed == std::string_view::npos ? text.size() : feed;
    // With exactly 150 characters before the feed, the feed is left in the text and becomes an
    // empty line, which is skipped. Each pass removes at least one character, so the loop ends.
    bool consumeFeed = feed != std::string_view::npos && length < kLongestLine;
    if (length > kLongestLine) length = kLongestLine;
    std::string_view line = text.substr(0, length);
    text.remove_prefix(length + (consumeFeed ? 1 : 0));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == ';') continue;
    ParseLine(line, startColour, table);
  }
}

int LookupEntryColour(const ColourTable& table, const std::string& name, bool isDirectory) {
  for (const std::string& entry : table.entries) {
    size_t blank = entry.find(' ');
    std::string pattern = entry.substr(0, blank);
    // Just one blank is stepped over; a second one stays in the colour text, and " LRED" is no
    // colour name.
    std::string_view colourText =
        blank == std::string::npos ? std::string_view() : std::string_view(entry).substr(blank + 1);
    int colour = ColourNumber(colourText);
    if (colour >= 0 && WildMatch(name, pattern)) return colour;
  }
  return isDirectory ? table.defaultDirColour : table.defaultFileColour;
}

void LoadColourFile(const std::string& optionText, platform::Dos& dos,
                    const ColourFileFallback& fallback, const Language& language, int startColour,
                    ColourTable& table) {
  if (optionText.empty() || optionText.back() != '"') {
    FatalError(language, "Need another \" at the end of file name: /C\"" + optionText);
  }
  std::string name = optionText.substr(0, optionText.size() - 1);
  // A lone quote gives an empty name, which is neither opened nor asked of the fallback and ends
  // as a missing file.
  std::unique_ptr<platform::File> file = name.empty() ? nullptr : dos.Open(name);
  // Only a bare name is looked for elsewhere; a path names one place.
  bool bare = name.find('\\') == std::string::npos && name.find(':') == std::string::npos;
  if (!file && bare && !name.empty() && fallback) file = fallback(name);
  if (!file) {
    FatalError(language,
               language.Text(MsgFile) + " " + name + " " + language.Text(MsgDoesNotExist));
  }
  int64_t size = file->Size();
  if (size < 0) FatalError(language, "reading color file " + name);
  std::string text(static_cast<size_t>(size < kLargestFile ? size : kLargestFile), '\0');
  int64_t got = text.empty() ? 0 : file->ReadAt(0, text.data(), text.size());
  if (got < 0) FatalError(language, "reading color file " + name);
  // A read may return fewer bytes than asked; the unread tail of zero bytes must not be parsed.
  text.resize(static_cast<size_t>(got));
  // Parsing goes into a local table, so `table` keeps its old content unless the whole load
  // succeeds.
  ColourTable loaded;
  ParseColourText(UpperText(text), startColour, loaded);
  loaded.loaded = true;
  table = std::move(loaded);
}

}  // namespace vls
