/*
 * Builds the number forms, the directory line above a listing and the footer below it. The footer
 * takes its totals from the context's counters, so it must be written after the directory's
 * entries, and it asks the disk for free space only when some were listed. Its lines go through
 * the context's EndLine, which counts them for paging, except for the transfer time line.
 */
#include "listing/footer.h"

#include <cmath>
#include <cstdio>

#include "records/file_specs.h"
#include "util/text.h"

namespace vls {

std::string GroupDigits(int64_t n, char separator) {
  std::string digits = DecimalText(n);
  std::string out;
  size_t start = digits[0] == '-' ? 1 : 0;
  for (size_t i = 0; i < digits.size(); ++i) {
    out += digits[i];
    size_t after = digits.size() - i - 1;
    // A separator follows a digit when a multiple of three digits remains: in 1234567 that is
    // after the 1 and the 4. Without the `start` test, -123456 would get one right after its minus
    // sign.
    if (i >= start && after > 0 && after % 3 == 0) out += separator;
  }
  return out;
}

std::string PercentText(int64_t part, int64_t whole) {
  if (whole == 0) return "ERR";
  char text[64];
  std::snprintf(text, sizeof text, "%5.1f",
                static_cast<double>(part) * 100.0 / static_cast<double>(whole));
  std::string s(text);
  // The format pads to five characters, so 3.8 arrives with two blanks in front, which are dropped
  // here.
  return s.substr(s.find_first_not_of(' '));
}

std::string TransferTimeText(int64_t bytes) {
  std::string text = "Estimated transfer time> ";
  static constexpr int kRates[] = {1200, 2400, 9600};
  for (int i = 0; i < 3; ++i) {
    // A byte on the line is ten bits: eight data bits, a start bit and a stop bit.
    int64_t seconds = std::llround(static_cast<double>(bytes) * 10.0 / kRates[i]);
    if (i > 0) text += " mins, ";
    text += DecimalText(kRates[i]) + ": " + DecimalText(seconds / 60) + "." +
            ZeroPad((seconds % 60) * 100 / 60, 2, '0');
  }
  return text + " mins";
}

namespace {

DriveGeometry GeometryOf(bool known, const platform::DiskSpace& space) {
  // A cluster size of 0 counts as an unknown drive, so callers get a cluster size that is not 0.
  if (!known || space.clusterSize == 0) return {-1, 2048};
  return {static_cast<int64_t>(space.totalBytes), static_cast<int64_t>(space.clusterSize)};
}

}  // namespace

DriveGeometry ReadDriveGeometry(platform::Dos& dos, char drive) {
  platform::DiskSpace space;
  bool known = dos.FreeSpace(drive, space);
  return GeometryOf(known, space);
}

DriveGeometry ReadDirectoryGeometry(platform::Dos& dos, const std::string& directory) {
  platform::DiskSpace space;
  bool known = dos.FreeSpaceOf(directory, space);
  return GeometryOf(known, space);
}

FrameWriter::FrameWriter(const ListingContext& context, platform::Dos& dos)
    : context_(context),
      dos_(dos),
      console_(context.console),
      settings_(context.settings),
      language_(context.language) {}

void FrameWriter::Line(const std::string& text) {
  console_.Write(text);
  context_.EndLine();
}

void FrameWriter::WriteDirectoryLine(const std::string& listingPath, const FileSpecTable& specs) {
  bool lower = settings_.lowerCaseNames || settings_.lowerCaseFileNames;
  std::string dir = SplitPath(listingPath).dir;
  if (lower) {
    dir = LowerText(dir);
    andWord_ = LowerText(andWord_);
    notWord_ = LowerText(notWord_);
  }
  std::string text =
      " " + TitleCase(language_.Text(MsgDirectory)) + " " + language_.Text(MsgOf) + "  ";
  // The directory is written once, before the first pattern, so a negated first pattern has its
  // NOT in front of the whole path. Later patterns show only name and extension.
  if (specs.count > 0 && specs.negated[0]) text += notWord_;
  text += dir;
  for (int i = 0; i < specs.count; ++i) {
    PathParts parts = SplitPath(specs.specs[i]);
    if (i > 0) {
      text += andWord_;
      if (specs.negated[i]) text += notWord_;
    }
    std::string pattern = parts.name + parts.ext;
    text += (lower ? LowerText(pattern) : pattern) + " ";
  }
  Line(text);
  Line("");
}

void FrameWriter::WriteFooter(char drive, const std::string& listingDir) {
  if (context_.Coloured()) console_.SetAttribute(platform::Console::kStartAttribute);
  if (settings_.transferTime) {
    console_.Write(TransferTimeText(context_.counters.bytesListed));
    console_.EndLine();
  }
  if (settings_.noFooter) return;
  // An empty listing gets this one line in place of the totals, and the disk is not asked.
  if (context_.counters.entriesListed == 0) {
    Line(language_.Text(MsgFileNotFound));
    return;
  }
  // The full footer prints the space on disk in a field of its own, so its total stays the byte
  // count.
  int64_t total = settings_.actualSpaceTotals && !settings_.fullFooter
                      ? context_.counters.spaceListed
                      : context_.counters.bytesListed;
  int columns = settings_.entriesPerLine;
  // Every row of three to nine columns is still open; a two-column row is open after a
  // right-hand entry.
  if ((columns >= 3 && columns <= 9) || (columns == 2 && console_.Column() != 0)) Line("");
  int countWidth = language_.french ? 7 : 9;
  int bytesWidth = language_.french ? 9 : 11;
  platform::DiskSpace space;
  // Every disk is asked where it holds the directory, as /JOIN asks: a folder on another
  // mount shows that file system's figures (a drive that holds one disk only answers the
  // same either way).
  bool known =
      listingDir.empty() ? dos_.FreeSpace(drive, space) : dos_.FreeSpaceOf(listingDir, space);
  int64_t free = known ? static_cast<int64_t>(space.freeBytes) : 0;
  char sep = context_.country.thousandsSeparator;
  std::string totalText = GroupDigits(total, sep);
  std::string freeText = GroupDigits(free, sep);
  int threshold = language_.french ? 8 : 10;
  // With /JFS the free figure stands in the total's field, so it is the one that widens it.
  bool freeOnCountLine = settings_.justFreeSpace && !settings_.fullFooter;
  // A long figure widens its field and takes the same amount from the count's field, which keeps
  // the line's length. In English 1,234,567,890 has 13 characters, so the excess is 3 and the
  // widths go from 9 and 11 to 6 and 14.
  int excess = static_cast<int>((freeOnCountLine ? freeText : totalText).size()) - threshold;
  if (excess > 0) {
    // The count's field stops at 0; from there on the line grows.
    countWidth = countWidth > excess ? countWidth - excess : 0;
    bytesWidth += excess;
  }
  std::string head = RightAlign(DecimalText(context_.counters.entriesListed), countWidth) + " " +
                     TitleCase(language_.Text(MsgFile)) + "(s)";
  if (settings_.fullFooter) {
    Line(head + RightAlign(totalText, bytesWidth) + " bytes (" +
         GroupDigits(context_.counters.spaceListed, sep) + " bytes " + language_.Text(MsgOfDisk) +
         ")");
    Line(RightAlign(freeText, 28) + " bytes " + language_.Text(MsgFreeOnDisk) + " (" +
         PercentText(free, context_.geometry.diskSize) + "%)");
    // The disk size is -1 when the drive could not be asked, and question marks then stand for the
    // used space.
    if (context_.geometry.diskSize > 0) {
      int64_t used = context_.geometry.diskSize - free;
      Line(RightAlign(GroupDigits(used, sep), 28) + " bytes " + language_.Text(MsgUsedOnDisk) +
           " (" + PercentText(used, context_.geometry.diskSize) + "%)");
    } else {
      Line(RightAlign("??", 28) + " bytes " + language_.Text(MsgUsedOnDisk) + " (??%)");
    }
  } else if (settings_.justFreeSpace) {
    Line(head + RightAlign(freeText, bytesWidth) + " bytes " + language_.Text(MsgFree));
  } else {
    Line(head + RightAlign(totalText, bytesWidth) + " bytes");
    Line(RightAlign(freeText, 28) + " bytes " + language_.Text(MsgFree));
  }
}

}  // namespace vls
