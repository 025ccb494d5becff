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

  // Finds the DOS path of a command-line word that names a host path; false when it names
  // none (see platform/host/word.h).
  using HostPathMapper = std::function<bool(const std::string& hostWord, std::string& dosPath)>;

  // The command-line words as the host gave them (UTF-8, one for each word of the command
  // line), and how a host path among them is mapped. Without them no word is a host path.
  void AcceptHostWords(const std::vector<std::string>& hostWords, HostPathMapper mapHostPath);
  // The command-line word at `index`. A word whose DOS reading fails on an item of its own
  // (an unknown switch, a value the switch refuses) and that names a host path is that host
  // path, as one file specification; every other word is read by ParseWord.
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
  bool ReadingFails(const std::string& word) const;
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
  HostPathMapper mapHostPath_;
  const std::string* wordBeingRead_ = nullptr;  // the command-line word ParseCommandWord reads
  const std::string* hostWordBeingRead_ = nullptr;
};

}  // namespace vls
