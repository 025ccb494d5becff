#pragma once
// Turns the words of VLSCMD and of the command line into Settings and file specifications.
#include <functional>
#include <string>
#include <vector>

#include "driver/filespecs.h"
#include "driver/settings.h"
#include "present/country.h"
#include "present/messages.h"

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

  Settings& settings_;
  CountrySettings& country_;
  Language& language_;
  FileSpecs& specs_;
  const std::vector<std::string>& commandLine_;
  DateParser parseDate_;
  std::function<void(const std::string&)> loadColours_;
  std::string dateRest_;
};

}  // namespace vls
