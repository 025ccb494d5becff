#pragma once
// Turns the words of VLSCMD and of the command line into Settings and file specifications.
#include <functional>
#include <string>
#include <vector>

#include "driver/filespecs.h"
#include "present/country.h"
#include "present/messages.h"
#include "records/settings.h"

namespace vls {

// True when one of the real command-line words equals `word`, ignoring case.
bool ParamPresent(const std::vector<std::string>& commandLine, const std::string& word);

class OptionParser {
 public:
  // Reads a date option's value; leaves in `rest` whatever followed the date from the first
  // slash after it on.
  using DateParser = std::function<DateLimit(const std::string& value, std::string& rest)>;

  OptionParser(Settings& settings, CountrySettings& country, Language& language,
               FileSpecs& specs, const std::vector<std::string>& commandLine,
               DateParser parseDate);

  // How command-line words are read as host paths (see platform/host/word.h).
  struct HostWordReader {
    // The DOS path of a word that names an existing host path, or, with `patterns`, that has
    // a pattern in its last component and a folder that exists; false when it names none.
    std::function<bool(const std::string& hostWord, bool patterns, std::string& dosPath)> pathOf;
    // The DOS path of a word whose last component names nothing in a folder that exists.
    std::function<bool(const std::string& hostWord, std::string& dosPath)> missingNameOf;
    // The folder and host name of the existing entry a word names.
    std::function<bool(const std::string& hostWord, HostEntryWord& entry)> entryOf;
  };

  // The command-line words as the host gave them (UTF-8, one for each word of the command
  // line), and how host paths among them are read. Without them no word is a host path.
  void AcceptHostWords(const std::vector<std::string>& hostWords, HostWordReader reader);
  // The command-line word at `index`. A word with a "/" is a host path, taken as one file
  // pattern, when it names an existing host path as typed and does not begin with "/"
  // ("proj/s"), or when its DOS reading fails on an item of its own (an unknown switch, a value
  // the switch refuses) and it names a host path, a pattern in a folder that exists, or a
  // name missing from a folder that exists ("src/nothere.c"; a lone "/NAME" only when NAME
  // has a dot, so that a mistyped switch stays one). Every other word is read by ParseWord.
  void ParseCommandWord(size_t index);
  // Reads the colour file of a /C" option as soon as the option is parsed; it is given the
  // text after /C".
  void SetColourLoader(std::function<void(const std::string&)> load) {
    loadColours_ = std::move(load);
  }
  // One word of VLSCMD or of the command line, which may hold several glued options.
  void ParseWord(const std::string& word);
  // One option or file specification.
  void ParseItem(const std::string& item);

 private:
  struct Switch;
  static const std::vector<Switch>& Switches();
  void AttributeLetters(const std::string& value);
  void SortLetters(const std::string& value);
  void FirstCount(const std::string& value);
  DateLimit Date(const std::string& value);
  // True when the DOS reading of `word` fails on an item of its own: an option it does not
  // know or whose value it refuses, two file specifications glued into one word ("SUB/"),
  // or a file specification with a "/" inside. Tried on copies of the settings, with nothing
  // written and nothing kept.
  // `unknownSwitch` tells whether it failed on a switch it does not know.
  bool ReadingFails(const std::string& word, bool& unknownSwitch) const;
  // The DOS path of the command-line word `word` (`hostWord` as the host gave it) when it is
  // read as a host path; false when it keeps its DOS reading.
  bool ReadAsHostPath(const std::string& word, const std::string& hostWord, std::string& dosPath);
  // The word as typed for a file specification item: the host's own text when the item is
  // the whole command-line word being read, else the item's code page 437 text in UTF-8.
  std::string TypedForm(const std::string& rawItem) const;

  Settings& settings_;
  CountrySettings& country_;
  Language& language_;
  FileSpecs& specs_;
  const std::vector<std::string>& commandLine_;
  DateParser parseDate_;
  std::function<void(const std::string&)> loadColours_;
  std::string dateRest_;
  const std::vector<std::string>* hostWords_ = nullptr;
  HostWordReader host_;
  const std::string* wordBeingRead_ = nullptr;  // the command-line word ParseCommandWord reads
  const std::string* hostWordBeingRead_ = nullptr;
  const HostEntryWord* entryBeingRead_ = nullptr;  // the host entry that word names, if any
  bool unknownSwitch_ = false;                     // the last item that failed named no switch
};

}  // namespace vls
