#include "listing/entry_line.h"

#include "platform/cp437.h"
#include "util/text.h"

namespace vls {
namespace {

enum GlyphIndex {
  kArchivePrefix,
  kMemberPrefix,
  kLastMemberPrefix,
  kArchiveMarker,
  kMemberMarker,
  kClosing,
  kConnectMember,
  kConnectMemberAfterArchive,
  kConnectLast,
  kConnectLastAfterArchive,
  kArchiveFiller,
  kMemberFiller,
  kArrow,
  kSeparator,
  kGlyphCount
};

// Line-drawing characters (code page 437) and their plain forms for /T.
constexpr const char* kGlyphs[2][kGlyphCount] = {
    {"\x11\xB8", "\xC4\xB4", "\xC4\xD9", "\x11", "\xC4", "\xD9", "\xC5\xC4", "\xC2\xC4", "\xC1\xC4",
     "\xC4\xC4", "\xCD", "\xC4", "\x10", "\xDD"},
    {"<+", "-+", "-+", "<", "-", "+", "+-", "+-", "+-", "--", "=", "-", ">", "|"},
};

}  // namespace

std::string DateTimeText(uint32_t time, const CountrySettings& country, bool use24HourClock) {
  if (time == 0) return std::string(16, ' ');
  int date = static_cast<int>(time >> 16);
  int clock = static_cast<int>(time & 0xFFFF);
  // Each field keeps its last two digits: the year 2000 shows as 00.
  int year = (1980 + (date >> 9) - 1900) % 100;
  int month = ((date >> 5) & 15) % 100;
  int day = date & 31;
  int first = month, second = day, third = year;
  if (country.dateOrder == 1) {
    first = day;
    second = month;
  } else if (country.dateOrder == 2) {
    first = year;
    second = month;
    third = day;
  }
  int hour = clock >> 11;
  char suffix = ' ';
  if (!use24HourClock) {
    suffix = hour >= 12 ? 'p' : 'a';
    if (hour > 12) hour -= 12;
    if (hour == 0) hour = 12;
  }
  int minute = (clock >> 5) & 63;
  char sep = country.dateSeparator;
  char text[17] = {static_cast<char>('0' + first / 10),
                   static_cast<char>('0' + first % 10),
                   sep,
                   static_cast<char>('0' + second / 10),
                   static_cast<char>('0' + second % 10),
                   sep,
                   static_cast<char>('0' + third / 10),
                   static_cast<char>('0' + third % 10),
                   ' ',
                   ' ',
                   hour >= 10 ? static_cast<char>('0' + hour / 10 % 10) : ' ',
                   static_cast<char>('0' + hour % 10),
                   country.timeSeparator,
                   static_cast<char>('0' + minute / 10 % 10),
                   static_cast<char>('0' + minute % 10),
                   suffix,
                   '\0'};
  return std::string(text, 16);
}

std::string CompactSize(int64_t size) {
  int64_t k = (size + 1023) / 1024;
  std::string text;
  if (DecimalText(k).size() <= 3) {
    text = DecimalText(k) + "K";
  } else {
    int64_t m = (k + 1023) / 1024;
    if (DecimalText(m).size() <= 4) {
      text = DecimalText(m) + "M";
    } else {
      text = DecimalText((m + 1023) / 1024) + "G";
    }
  }
  return RightAlign(text, 4);
}

int64_t ClusterRounded(int64_t size, int64_t clusterSize) {
  if (clusterSize <= 0) return size;
  return (size + clusterSize - 1) / clusterSize * clusterSize;
}

EntryLineWriter::EntryLineWriter(const ListingContext& context)
    : context_(context), console_(context.console), settings_(context.settings) {}

void EntryLineWriter::StartDirectory(const std::string& listingDir, const std::string& hostFolder) {
  listingDir_ = listingDir;
  hostFolder_ = hostFolder;
  columnPosition_ = 0;
  rightColumnNext_ = false;
  previousWasArchive_ = false;
  previousWasLast_ = false;
}

const char* EntryLineWriter::Glyph(int index) const {
  return kGlyphs[settings_.textLinesOnly ? 1 : 0][index];
}

void EntryLineWriter::FormatEntryLine(const std::string& fullName, int64_t size, uint32_t time,
                                      char kind, bool isLast, const std::string& comment,
                                      const std::string& longName) {
  std::string name = fullName.substr(0, 79);
  bool listedFile = size != -1 && (kind == ' ' || kind == 'X');
  context_.counters.entriesListed += 1;
  if (listedFile) {
    context_.counters.bytesListed += size;
    if (settings_.actualSpaceTotals || settings_.fullFooter) {
      context_.counters.spaceListed += ClusterRounded(size, context_.geometry.clusterSize);
    }
  }
  if (settings_.lowerCaseNames || (settings_.lowerCaseFileNames && size != -1) ||
      (!settings_.upperCaseNames && kind != ' ' && kind != 'X')) {
    name = LowerText(name);
  }
  std::string namePart, ext;
  if (!name.empty() && name[0] == '.') {
    namePart = name.substr(0, 8);
  } else {
    PathParts parts = SplitPath(name);
    namePart = parts.name.substr(0, 8);
    ext = parts.ext.substr(0, 4);
  }
  columnPosition_ += 1;
  int columns = settings_.entriesPerLine;
  bool multi = columns >= 3 && columns <= 9;
  if ((multi && columnPosition_ % columns == 1 && columnPosition_ != 1) ||
      (columns == 2 && !rightColumnNext_ && columnPosition_ != 1)) {
    context_.EndLine();
  }
  if (settings_.actualSpaceFiles && listedFile)
    size = ClusterRounded(size, context_.geometry.clusterSize);
  if (settings_.barePathNames && settings_.showLongNames && settings_.oneColumn()) {
    WriteHostPathLine(namePart, ext, size, longName);
  } else if (multi) {
    WriteMultiColumn(namePart, ext, size, kind, isLast);
  } else if (columns == 2) {
    WriteTwoColumn(namePart, ext, size, time, kind, isLast);
  } else {
    WriteOneColumn(namePart, ext, size, time, kind, isLast, comment);
  }
}

void EntryLineWriter::RestoreColour() {
  if (context_.Coloured()) console_.SetAttribute(platform::Console::kStartAttribute);
}

void EntryLineWriter::WriteEntryName(const std::string& namePart, const std::string& ext,
                                     int64_t size) {
  if (context_.Coloured()) {
    console_.SetForeground(
        static_cast<uint8_t>(LookupEntryColour(*context_.colours, namePart + ext, size == -1)));
  }
  if (settings_.barePathNames) {
    bool lower = settings_.lowerCaseNames || settings_.lowerCaseFileNames;
    console_.Write(lower ? LowerText(listingDir_) : listingDir_);
  }
  if (settings_.leftJustifyNames) {
    console_.Write(PadText(namePart + ext, 12, true));
  } else {
    console_.Write(PadText(namePart, 9, true));
    console_.Write(PadText(ext.empty() ? ext : ext.substr(1), 3, true));
  }
  if (settings_.colourNameOnly) RestoreColour();
}

void EntryLineWriter::WriteHostPathLine(const std::string& namePart, const std::string& ext,
                                        int64_t size, const std::string& longName) {
  if (context_.Coloured()) {
    console_.SetForeground(
        static_cast<uint8_t>(LookupEntryColour(*context_.colours, namePart + ext, size == -1)));
  }
  // An entry without a name of its own (an erased one, a FAT entry with no long name) is
  // written by the name the listing shows, in the case it shows it.
  console_.WriteHostText(hostFolder_ +
                         (longName.empty() ? platform::Cp437ToUtf8(namePart + ext) : longName));
  RestoreColour();
  context_.EndLine();
}

void EntryLineWriter::WriteMultiColumn(const std::string& namePart, const std::string& ext,
                                       int64_t size, char kind, bool isLast) {
  int width = console_.Width() / settings_.entriesPerLine - 12;
  WriteEntryName(namePart, ext, size);
  if (!settings_.noFileStats) {
    if (width >= 7 && width <= 9) {
      console_.Write(size == -1 ? "  <" + context_.language.Text(MsgDirLetter) + ">"
                                : " " + CompactSize(size));
      width -= 5;
    } else if (width >= 10) {
      console_.Write(size == -1 ? " <" + context_.language.Text(MsgDirTag) + ">"
                                : "  " + CompactSize(size));
      width -= 6;
    }
  }
  std::string filler;
  if (Plain(kind) || (kind != 'X' && isLast)) {
    filler.assign(width, ' ');
  } else {
    const char* fill = Glyph(kind == 'X' ? kArchiveFiller : kMemberFiller);
    for (int i = 0; i + 1 < width; ++i) filler += fill;
    filler += Glyph(kArrow);
  }
  if (settings_.verticalLines && !filler.empty() && (filler[0] == ' ' || filler.size() > 1)) {
    filler[0] = Glyph(kSeparator)[0];
  }
  if (!filler.empty() && console_.Column() + static_cast<int>(filler.size()) >= console_.Width()) {
    filler.erase(0, 1);
  }
  // The column separator keeps the start-up colours when the names are coloured.
  if (context_.Coloured() && !filler.empty() && filler[0] == Glyph(kSeparator)[0]) {
    uint8_t inForce = console_.Attribute();
    RestoreColour();
    console_.Write(filler[0]);
    filler.erase(0, 1);
    console_.SetAttribute(inForce);
  }
  console_.Write(filler);
  RestoreColour();
}

void EntryLineWriter::WriteTwoColumn(const std::string& namePart, const std::string& ext,
                                     int64_t size, uint32_t time, char kind, bool isLast) {
  if (kind == 'X' && !settings_.noExpansion) {
    if (rightColumnNext_) {
      rightColumnNext_ = false;
      context_.EndLine();
    }
    if (!previousWasLast_) context_.EndLine();
  }
  if (rightColumnNext_) {
    if (Plain(kind)) {
      console_.Write("  ");
    } else if (isLast) {
      console_.Write(Glyph(previousWasArchive_ ? kConnectLastAfterArchive : kConnectLast));
    } else {
      console_.Write(Glyph(previousWasArchive_ ? kConnectMemberAfterArchive : kConnectMember));
    }
  }
  WriteEntryName(namePart, ext, size);
  if (!settings_.noFileStats) {
    if (size == -1) {
      console_.Write(" <" + context_.language.Text(MsgDirTag) + ">    ");
    } else {
      console_.Write("  " + RightAlign(DecimalText(size), 7) + " ");
    }
    console_.Write(DateTimeText(time, context_.country, settings_.use24HourClock));
  }
  if (!rightColumnNext_) {
    if (Plain(kind)) {
      console_.Write(" ");
    } else {
      console_.Write(Glyph(kind == 'X' ? kArchiveMarker : kMemberMarker));
    }
  }
  previousWasArchive_ = kind == 'X';
  previousWasLast_ = isLast;
  if (isLast) {
    if (!rightColumnNext_) {
      console_.Write(Glyph(kClosing));
    } else {
      rightColumnNext_ = false;
    }
    RestoreColour();
    context_.EndLine();
  } else {
    RestoreColour();
    rightColumnNext_ = !rightColumnNext_;
  }
}

void EntryLineWriter::WriteOneColumn(const std::string& namePart, const std::string& ext,
                                     int64_t size, uint32_t time, char kind, bool isLast,
                                     const std::string& comment) {
  WriteEntryName(namePart, ext, size);
  if (!settings_.noFileStats) {
    if (size == -1) {
      console_.Write(" <" + context_.language.Text(MsgDirTag) + ">     ");
    } else {
      const char* prefix = Plain(kind)   ? "  "
                           : kind == 'X' ? Glyph(kArchivePrefix)
                           : isLast      ? Glyph(kLastMemberPrefix)
                                         : Glyph(kMemberPrefix);
      console_.Write(prefix);
      console_.Write(RightAlign(DecimalText(size), 8) + " ");
    }
    console_.Write(DateTimeText(time, context_.country, settings_.use24HourClock));
    if (console_.Width() >= 80 && !comment.empty() && !settings_.noComments) {
      console_.Write(comment.substr(0, 40));
    }
  }
  RestoreColour();
  context_.EndLine();
}

void EntryLineWriter::FinishTwoColumnLine() {
  if (settings_.entriesPerLine == 2 && rightColumnNext_) {
    rightColumnNext_ = false;
    context_.EndLine();
  }
}

}  // namespace vls
