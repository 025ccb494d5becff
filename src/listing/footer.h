#pragma once
// The directory line above each listing, the footer below it, and their number forms.
#include <cstdint>
#include <functional>
#include <string>

#include "listing/listing_context.h"
#include "platform/dos.h"

namespace vls {

struct FileSpecTable;

// Decimal text with the country's thousands separator between groups of three digits.
std::string GroupDigits(int64_t n, char separator);
// part * 100 / whole with one decimal ("3.8", "100.0"), "ERR" when whole is 0.
std::string PercentText(int64_t part, int64_t whole);
// The /TT line for a byte count, at 10 bits per byte.
std::string TransferTimeText(int64_t bytes);
// Disk and cluster size of a drive; -1 and 2048 when the drive cannot be asked.
DriveGeometry ReadDriveGeometry(platform::Dos& dos, char drive);
// Disk and cluster size of the disk that holds `directory` (a DOS path), which on a host drive
// is the file system the directory is on; -1 and 2048 when it cannot be asked.
DriveGeometry ReadDirectoryGeometry(platform::Dos& dos, const std::string& directory);

class FrameWriter {
 public:
  FrameWriter(const ListingContext& context, platform::Dos& dos);

  // " Directory of  C:\WORK\*.COM AND NOT R*.* " and an empty line.
  void WriteDirectoryLine(const std::string& listingPath, const FileSpecTable& specs);
  // The footer of the directory `listingDir` just listed on `drive`.
  void WriteFooter(char drive, const std::string& listingDir);

 private:
  void Line(const std::string& text);

  const ListingContext& context_;
  platform::Dos& dos_;
  platform::Console& console_;
  const Settings& settings_;
  const Language& language_;
  // Once the directory line has lower-cased its joining words they stay so for the run.
  std::string andWord_ = "AND ";
  std::string notWord_ = "NOT ";
};

}  // namespace vls
