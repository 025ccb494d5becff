#include "driver/options.h"

#include <limits>

#include "driver/ranges.h"
#include "platform/cp437.h"
#include "util/run_exit.h"
#include "util/shell_match.h"
#include "util/text.h"

namespace vls {

bool ParamPresent(const std::vector<std::string>& commandLine, const std::string& word) {
  std::string wanted = UpperText(word);
  for (const auto& w : commandLine) {
    if (UpperText(w) == wanted) return true;
  }
  return false;
}

// One switch: its name as typed after the slash, whether it takes a value, the name its
// cancel word uses, and what it does.
struct OptionParser::Switch {
  const char* name;
  bool takesValue;
  const char* cancelName;  // nullptr: the switch's own name
  std::function<void(OptionParser&, const std::string& value)> apply;
};

namespace {

using Apply = std::function<void(OptionParser&, const std::string&)>;

}  // namespace

const std::vector<OptionParser::Switch>& OptionParser::Switches() {
  // A switch that turns on one flag of Settings.
  auto on = [](bool Settings::*flag) -> Apply {
    return [flag](OptionParser& p, const std::string&) { p.settings_.*flag = true; };
  };
  auto columns = [](int n) -> Apply {
    return [n](OptionParser& p, const std::string&) { p.settings_.entriesPerLine = n; };
  };
  auto dateOrder = [](int order) -> Apply {
    return [order](OptionParser& p, const std::string&) { p.country_.dateOrder = order; };
  };
  auto nothing = [](OptionParser&, const std::string&) {};
  // Tried in this order; the first that matches wins, so longer names stand before the
  // value switches they would otherwise fall into (/ALF before /A, /ONLY before /O).
  static const std::vector<Switch> table = {
      {"P", false, nullptr, on(&Settings::pauseEachPage)},
      {"H", false, nullptr, on(&Settings::includeHidden)},
      {"T", false, nullptr, on(&Settings::textLinesOnly)},
      {"FA", false, nullptr, on(&Settings::showAttributes)},
      {"24", false, nullptr, on(&Settings::use24HourClock)},
      {"NFI", false, nullptr, on(&Settings::noFileInfoDescriptions)},
      {"LJF", false, nullptr, on(&Settings::leftJustifyNames)},
      {"NEC", false, nullptr, on(&Settings::noExpansion)},
      {"NC", false, nullptr, on(&Settings::noComments)},
      {"JOIN", false, nullptr, on(&Settings::joinedDriveSpace)},
      {"NF", false, nullptr, on(&Settings::noFooter)},
      {"NV", false, nullptr, on(&Settings::noVolumeLabel)},
      {"NH", false, nullptr, on(&Settings::noHeader)},
      {"NT", false, nullptr, on(&Settings::noTitle)},
      {"SVS", false, nullptr, on(&Settings::showSerialNumber)},
      {"N4D", false, nullptr, on(&Settings::no4DosDescriptions)},
      {"NBB", false, nullptr, on(&Settings::noBbsDescriptions)},
      {"NCF", false, nullptr, on(&Settings::noCompressedComments)},
      {"EC", false, nullptr, on(&Settings::exeComments)},
      {"L", false, nullptr, on(&Settings::lowerCaseNames)},
      {"ALF", false, nullptr, on(&Settings::lowerCaseFileNames)},
      {"LFN", false, nullptr, on(&Settings::showLongNames)},
      {"U", false, nullptr, on(&Settings::upperCaseNames)},
      {"JFS", false, nullptr, on(&Settings::justFreeSpace)},
      {"VL", false, nullptr, on(&Settings::verticalLines)},
      {"TT", false, nullptr, on(&Settings::transferTime)},
      {"CLS", false, nullptr, on(&Settings::clearScreen)},
      {"FF", false, nullptr, on(&Settings::fullFooter)},
      {"AST", false, nullptr, on(&Settings::actualSpaceTotals)},
      {"ASF", false, nullptr, on(&Settings::actualSpaceFiles)},
      {"S", false, nullptr, on(&Settings::walkSubdirectories)},
      {"1K", false, nullptr, on(&Settings::oneKeyWhenRedirected)},
      {"NK", false, nullptr, on(&Settings::noOneKey)},
      {"CN", false, nullptr, on(&Settings::colourNameOnly)},
      {"E", false, nullptr, on(&Settings::includeErased)},
      {"FR", false, nullptr,
       [](OptionParser& p, const std::string&) { p.language_.french = true; }},
      {"W", false, nullptr, columns(5)},
      {"12", false, nullptr,
       [](OptionParser& p, const std::string&) { p.settings_.use24HourClock = false; }},
      {"I", false, nullptr, nothing},
      {"NFS", false, nullptr,
       [](OptionParser& p, const std::string&) {
         p.settings_.noFileStats = true;
         p.settings_.noExpansion = true;
       }},
      {"BIOS", false, nullptr, nothing},
      {"M", false, nullptr, dateOrder(0)},
      {"D", false, nullptr, dateOrder(1)},
      {"Y", false, nullptr, dateOrder(2)},
      {"1", false, nullptr, columns(1)},
      {"2", false, nullptr, columns(2)},
      {"3", false, nullptr, columns(3)},
      {"4", false, nullptr, columns(4)},
      {"5", false, nullptr, columns(5)},
      {"6", false, nullptr, columns(6)},
      {"7", false, nullptr, columns(7)},
      {"8", false, nullptr, columns(8)},
      {"9", false, nullptr, columns(9)},
      {"B", false, nullptr,
       [](OptionParser& p, const std::string&) {
         Settings& s = p.settings_;
         s.noFileStats = s.noExpansion = s.barePathNames = true;
         s.noHeader = s.noFooter = s.leftJustifyNames = true;
         s.attrExcluded.directory = true;
       }},
      {"BEF", true, nullptr,
       [](OptionParser& p, const std::string& v) { p.settings_.beforeDate = p.Date(v); }},
      {"AFT", true, nullptr,
       [](OptionParser& p, const std::string& v) { p.settings_.afterDate = p.Date(v); }},
      {"ONLY", true, nullptr,
       [](OptionParser& p, const std::string& v) { p.settings_.onlyDate = p.Date(v); }},
      {"A:", true, "A", [](OptionParser& p, const std::string& v) { p.AttributeLetters(v); }},
      {"O:", true, "O", [](OptionParser& p, const std::string& v) { p.SortLetters(v); }},
      {"A", true, nullptr, [](OptionParser& p, const std::string& v) { p.AttributeLetters(v); }},
      {"O", true, nullptr, [](OptionParser& p, const std::string& v) { p.SortLetters(v); }},
      {"C\"", true, "C",
       [](OptionParser& p, const std::string& v) {
         if (p.loadColours_) p.loadColours_(v);
       }},
      {"GT", true, nullptr,
       [](OptionParser& p, const std::string& v) {
         int64_t n = ParseNumberText(v);
         p.settings_.sizeAbove = n < 0 ? 0 : n;
       }},
      {"LT", true, nullptr,
       [](OptionParser& p, const std::string& v) {
         int64_t n = ParseNumberText(v);
         if (n > 0) p.settings_.sizeBelow = n;
       }},
      {"1ST", true, nullptr, [](OptionParser& p, const std::string& v) { p.FirstCount(v); }},
  };
  return table;
}

OptionParser::OptionParser(Settings& settings, CountrySettings& country, Language& language,
                           FileSpecs& specs, const std::vector<std::string>& commandLine,
                           DateParser parseDate)
    : settings_(settings),
      country_(country),
      language_(language),
      specs_(specs),
      commandLine_(commandLine),
      parseDate_(std::move(parseDate)) {}

void OptionParser::AcceptHostWords(const std::vector<std::string>& hostWords,
                                   HostWordReader reader) {
  hostWords_ = &hostWords;
  host_ = std::move(reader);
}

void OptionParser::ParseCommandWord(size_t index) {
  const std::string& word = commandLine_.at(index);
  const std::string& hostWord =
      hostWords_ && index < hostWords_->size() ? (*hostWords_)[index] : word;
  // The entry the word names, for a row of names that a shell made of a pattern.
  HostEntryWord entry;
  bool namesEntry = host_.entryOf && host_.entryOf(hostWord, entry);
  std::string dosPath;
  // Only a word with a "/" can be anything but its DOS reading.
  if (word.find('/') != std::string::npos && ReadAsHostPath(word, hostWord, dosPath)) {
    // A pattern in the last component stays as typed, so that one no 8.3 name can mean is
    // matched against the host names.
    std::string last = hostWord.substr(hostWord.find_last_of('/') + 1);
    specs_.AddSpecWord(UpperText(dosPath), HasShellWildcard(last) ? last : std::string(),
                       namesEntry ? &entry : nullptr);
    return;
  }
  wordBeingRead_ = &word;
  hostWordBeingRead_ = &hostWord;
  entryBeingRead_ = namesEntry ? &entry : nullptr;
  ParseWord(word);
  wordBeingRead_ = hostWordBeingRead_ = nullptr;
  entryBeingRead_ = nullptr;
}

bool OptionParser::ReadAsHostPath(const std::string& word, const std::string& hostWord,
                                  std::string& dosPath) {
  if (!host_.pathOf) return false;
  bool leading = word[0] == '/';
  // A path that exists as typed is what the user named ("proj/s", "data/1"), whatever DOS
  // would make of it; a word that begins with "/" keeps its DOS reading while that works.
  if (!leading && host_.pathOf(hostWord, false, dosPath)) return true;
  bool unknownSwitch = false;
  if (!ReadingFails(word, unknownSwitch)) return false;
  if (host_.pathOf(hostWord, true, dosPath)) return true;
  // A name missing from a folder that exists is listed there and found to match nothing. A
  // lone "/NAME" is such a name only when it has a dot, which no switch has.
  bool lone = leading && word.find('/', 1) == std::string::npos;
  if (lone && !(unknownSwitch && word.find('.') != std::string::npos)) return false;
  return host_.missingNameOf && host_.missingNameOf(hostWord, dosPath);
}

bool OptionParser::ReadingFails(const std::string& word, bool& unknownSwitch) const {
  Settings settings = settings_;
  CountrySettings country = country_;
  Language language = language_;
  // A file specification table of its own: the word fails only through its own items, whatever
  // the words before it left in the grammar.
  FileSpecs specs(language);
  // Only the shorthand codes read today's date, and every day gives them a valid date.
  auto quietDate = [&country, &language](const std::string& value, std::string& rest) {
    return ParseDateValue(value, country, language, platform::CalendarDate{2000, 1, 1}, rest,
                          nullptr);
  };
  OptionParser trial(settings, country, language, specs, commandLine_, quietDate);
  try {
    trial.ParseWord(word);
  } catch (const RunExit&) {
    unknownSwitch = trial.unknownSwitch_;
    return true;
  }
  // A word whose second and third characters spell a date switch is read whole ("CONF/X"),
  // so it can come out as one file specification with a "/" inside, which no DOS name holds.
  const FileSpecTable& table = specs.table();
  for (int i = 0; i < table.count; ++i) {
    if (table.specs[i].find('/', 1) != std::string::npos) return true;
  }
  return false;
}

std::string OptionParser::TypedForm(const std::string& rawItem) const {
  if (wordBeingRead_ && rawItem == wordBeingRead_->substr(0, 255)) return *hostWordBeingRead_;
  return platform::Cp437ToUtf8(rawItem);
}

void OptionParser::ParseWord(const std::string& word) {
  std::string s = word.substr(0, 255);
  while (!s.empty()) {
    size_t slash = s.find('/', 1);
    if (slash == std::string::npos) {
      ParseItem(s);
      return;
    }
    std::string head = UpperText(s.substr(1, 2));
    if (head == "BE" || head == "AF" || head == "ON") {
      // A date may hold slashes: the whole text goes to the item, and the date parser hands
      // back what followed the date. Only a date leaves anything behind.
      dateRest_.clear();
      ParseItem(s);
      s = dateRest_;
      dateRest_.clear();
    } else {
      ParseItem(s.substr(0, slash));
      s = s.substr(slash);
    }
  }
}

void OptionParser::ParseItem(const std::string& rawItem) {
  std::string item = UpperText(rawItem);
  if (item.empty() || item[0] != '/' || item == "/") {
    // Only an item that is the whole command-line word can be a name the shell gave.
    bool whole = wordBeingRead_ && rawItem == wordBeingRead_->substr(0, 255);
    specs_.AddSpecWord(item, TypedForm(rawItem), whole ? entryBeingRead_ : nullptr);
    return;
  }
  std::string t = item.substr(1);
  if (t[0] == '-') return;
  for (const Switch& sw : Switches()) {
    std::string name = sw.name;
    bool matches = sw.takesValue ? t.compare(0, name.size(), name) == 0 : t == name;
    if (!matches) continue;
    std::string cancel = std::string("/-") + (sw.cancelName ? sw.cancelName : sw.name);
    if (ParamPresent(commandLine_, cancel)) return;
    sw.apply(*this, sw.takesValue ? t.substr(name.size()) : std::string());
    return;
  }
  unknownSwitch_ = true;
  FatalError(language_, TitleCase(language_.Text(MsgUnknown)) + " " + language_.Text(MsgParameter) +
                            " - " + t);
}

void OptionParser::AttributeLetters(const std::string& value) {
  const Language& l = language_;
  for (size_t i = 0; i < value.size(); ++i) {
    bool exclude = value[i] == '-';
    if (exclude) {
      if (i + 1 == value.size()) {
        FatalError(l, "Use \"-\" before, not after, a /A letter, for example /A:H-D");
      }
      ++i;
    }
    char c = value[i];
    bool AttrFlags::*flag = c == 'R'   ? &AttrFlags::readOnly
                            : c == 'D' ? &AttrFlags::directory
                            : c == 'H' ? &AttrFlags::hidden
                            : c == 'S' ? &AttrFlags::system
                            : c == 'A' ? &AttrFlags::archive
                                       : nullptr;
    if (!flag) {
      FatalError(l, TitleCase(l.Text(MsgUnknown)) + " /A: " + l.Text(MsgParameter) + " - \"" + c +
                        "\".  " + TitleCase(l.Text(MsgUse)) + " R, H, S, " + l.Text(MsgOr) + " A " +
                        l.Text(MsgAfter) + " " + l.Text(MsgThe) + " /A:");
    }
    AttrFlags& set = exclude ? settings_.attrExcluded : settings_.attrRequired;
    AttrFlags& cleared = exclude ? settings_.attrRequired : settings_.attrExcluded;
    set.*flag = true;
    cleared.*flag = false;
  }
}

void OptionParser::SortLetters(const std::string& value) {
  const Language& l = language_;
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '-') {
      if (i + 1 == value.size()) {
        FatalError(l, "Use \"-\" before, not after, a sort letter, for example /O:G-D");
      }
      c = value[++i];
    }
    if (std::string("NESDGA").find(c) == std::string::npos) {
      FatalError(l, TitleCase(l.Text(MsgUnknown)) + " /O: " + l.Text(MsgParameter) + " \"" + c +
                        "\".  " + TitleCase(l.Text(MsgUse)) + " N, E, S, D, " + l.Text(MsgOr) +
                        " T " + l.Text(MsgAfter) + " " + l.Text(MsgThe) + " /O:");
    }
  }
  std::string order = value;
  if (order.find('N') != std::string::npos && order.find('E') == std::string::npos) order += 'E';
  settings_.sortOrder = order.substr(0, 16);
}

void OptionParser::FirstCount(const std::string& value) {
  const Language& l = language_;
  if (value.empty()) FatalError(l, "You must specify a number after the /1ST, for example /1ST10");
  int64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') {
      FatalError(l, std::string("You need to give numbers only after the /1ST, not \"") + c + "\"");
    }
    n = n * 10 + (c - '0');
    if (n > std::numeric_limits<int32_t>::max()) FatalError(l, "Decoding /1ST");
  }
  if (n == 0) FatalError(l, "Must show more than 0 files (e.g., use /1st5)");
  settings_.firstCount = static_cast<int32_t>(n);
}

DateLimit OptionParser::Date(const std::string& value) {
  if (!parseDate_) return DateLimit{};
  return parseDate_(value, dateRest_);
}

}  // namespace vls
