#pragma once
// What every writer of a directory's listing shares: the output, the run's options and forms,
// the drive's geometry, this directory's counters, and the line count of paging and keys.
#include <functional>

#include "listing/counters.h"
#include "platform/terminal/console.h"
#include "present/colours.h"
#include "present/country.h"
#include "present/messages.h"
#include "records/settings.h"

namespace vls {

struct ListingContext {
  platform::Console& console;
  const Settings& settings;
  const CountrySettings& country;
  const Language& language;
  const DriveGeometry& geometry;
  DirCounters& counters;
  std::function<void()> countLine;  // runs after every line end of the listing
  const ColourTable* colours = nullptr;  // the /C colour file, when one is loaded

  bool Coloured() const { return colours && colours->loaded; }

  // Ends the current line and counts it.
  void EndLine() const {
    console.EndLine();
    if (countLine) countLine();
  }
};

}  // namespace vls
