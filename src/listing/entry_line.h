#pragma once
// The one writer of entry lines: files, directories, archives, archive members and erased
// entries, in one, two or three to nine columns.
#include <cstdint>
#include <functional>
#include <string>

#include "listing/listing_context.h"

namespace vls {

class EntryLineWriter {
 public:
  explicit EntryLineWriter(const ListingContext& context);

  // Back to the state of a directory with nothing written yet; `listingDir` is the prefix
  // that /B writes before each name, and `hostFolder` (UTF-8, ending in its separator) the
  // one that /B /LFN writes before each entry's own name.
  void StartDirectory(const std::string& listingDir, const std::string& hostFolder = {});
  // Writes one entry. `size` -1 marks a directory; `kind` is ' ' for a plain entry, 'X' for an
  // archive whose members follow, and a reader's member letter for a member. `longName` is the
  // entry's own name on its drive (UTF-8, empty when it has none), which /B /LFN writes.
  void FormatEntryLine(const std::string& name, int64_t size, uint32_t time, char kind, bool isLast,
                       const std::string& comment, const std::string& longName = {});
  // In two columns, ends a line that holds only a left column.
  void FinishTwoColumnLine();

 private:
  void WriteMultiColumn(const std::string& namePart, const std::string& ext, int64_t size,
                        char kind, bool isLast);
  void WriteTwoColumn(const std::string& namePart, const std::string& ext, int64_t size,
                      uint32_t time, char kind, bool isLast);
  void WriteOneColumn(const std::string& namePart, const std::string& ext, int64_t size,
                      uint32_t time, char kind, bool isLast, const std::string& comment);
  void WriteEntryName(const std::string& namePart, const std::string& ext, int64_t size);
  // /B /LFN: the entry's whole host path, as the host holds it, and the line end.
  void WriteHostPathLine(const std::string& namePart, const std::string& ext, int64_t size,
                         const std::string& longName);
  // With a colour file, back to the start-up colours.
  void RestoreColour();
  bool Plain(char kind) const { return kind == ' ' || settings_.noExpansion; }
  const char* Glyph(int index) const;

  const ListingContext& context_;
  platform::Console& console_;
  const Settings& settings_;
  std::string listingDir_;
  std::string hostFolder_;

  uint32_t columnPosition_ = 0;
  bool rightColumnNext_ = false;
  bool previousWasArchive_ = false;
  bool previousWasLast_ = false;
};

// The packed DOS date and time as the listing shows it: 16 characters, blanks for 0.
std::string DateTimeText(uint32_t time, const CountrySettings& country, bool use24HourClock);
// A size in at least 4 characters: kilobytes, megabytes or gigabytes, each rounded up.
std::string CompactSize(int64_t size);
// Size rounded up to whole clusters.
int64_t ClusterRounded(int64_t size, int64_t clusterSize);

}  // namespace vls
