/*
 * Turns a listed entry into text and sends it to the console, in one column, in two, or in three
 * to nine. FormatEntryLine counts the entry, settles the case of its name, splits it and picks the
 * layout; the layouts gather code page 437 bytes in line_, which Emit hands to the console.
 * StartDirectory has to come first, because it resets the column state that ties one entry to the
 * next and makes the directory tags. A second path makes lines ahead: PlainLines says whether that
 * is possible and fills the form, MakePlainLine works from that form alone, and WriteMadeLines
 * prints the result. Both paths must therefore lay out a plain entry alike.
 */
#include "listing/entry_line.h"

#include "platform/cp437.h"
#include "util/text.h"
#include "util/words.h"

namespace vls {
namespace {

// Indexes both rows of kGlyphs, so a new value needs its string at the same place in each row. The
// prefix and connector glyphs are two bytes long, the others one; the column arithmetic below
// counts on that.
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

namespace {

// "00" to "99", so that a field of two digits is one copy.
struct TwoDigits {
  // Pairs of digits without a terminator: 7 is found at text[14] as "07". An index must lie in 0
  // to 99, which is why PutDateTime reduces its values first.
  char text[200];
  TwoDigits() {
    for (int i = 0; i < 100; ++i) {
      text[2 * i] = static_cast<char>('0' + i / 10);
      text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
  const char* operator[](int i) const { return text + 2 * i; }
};
const TwoDigits kTwoDigits;

}  // namespace

// Writes exactly 16 bytes and no terminator. With '-' and ':' as separators and month first,
// 0x586F68A0 gives "03-15-24   1:05p"; the high half holds the date, the low half the time. A zero
// time becomes 16 blanks, so that whatever follows still lines up.
void PutDateTime(char* out, uint32_t time, const CountrySettings& country, bool use24HourClock) {
  if (time == 0) {
    std::memset(out, ' ', 16);
    return;
  }
  int date = static_cast<int>(time >> 16);
  int clock = static_cast<int>(time & 0xFFFF);
  // Each field keeps its last two digits: the year 2000 shows as 00.
  int year = (1980 + (date >> 9) - 1900) % 100;
  // Four bits allow months up to 15 and five allow days up to 31, so a malformed date still
  // indexes the digit table within its range.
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
  // On the 12-hour clock, hour 0 becomes 12a, 12 stays 12p and 13 becomes 1p. The suffix has to be
  // chosen before the hour is reduced. On the 24-hour clock it stays a blank, which keeps the
  // width.
  if (!use24HourClock) {
    suffix = hour >= 12 ? 'p' : 'a';
    if (hour > 12) hour -= 12;
    if (hour == 0) hour = 12;
  }
  int minute = (clock >> 5) & 63;
  std::memcpy(out, kTwoDigits[first], 2);
  out[2] = country.dateSeparator;
  std::memcpy(out + 3, kTwoDigits[second], 2);
  out[5] = country.dateSeparator;
  std::memcpy(out + 6, kTwoDigits[third], 2);
  out[8] = ' ';
  out[9] = ' ';
  // Fields that do not fit two digits keep their last two, as the hour keeps its last.
  const char* h = kTwoDigits[hour % 100];
  out[10] = hour >= 10 ? h[0] : ' ';
  out[11] = h[1];
  out[12] = country.timeSeparator;
  std::memcpy(out + 13, kTwoDigits[minute % 100], 2);
  out[15] = suffix;
}

std::string DateTimeText(uint32_t time, const CountrySettings& country, bool use24HourClock) {
  char text[16];
  PutDateTime(text, time, country, use24HourClock);
  return std::string(text, sizeof text);
}

// Writes the digits backwards into a scratch buffer, then copies them behind the padding. A value
// wider than `width` is not cut: it gets no padding and makes the line longer. 24 bytes hold the
// 20 digits of the largest magnitude and a sign.
void LineText::PutRightAligned(int64_t value, size_t width) {
  char digits[24];
  char* end = digits + sizeof digits;
  char* p = end;
  // Negating as unsigned also works for the smallest int64_t, whose positive value does not fit
  // the signed type.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  // The test comes after the first digit, so that zero is written as "0".
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--p = '-';
  size_t length = static_cast<size_t>(end - p);
  size_t pad = length < width ? width - length : 0;
  char* to = Room(pad + length);
  std::memset(to, ' ', pad);
  std::memcpy(to + pad, p, length);
  Grow(pad + length);
}

// Rounds up at every step, so a file of one byte shows as 1K and only an empty one as 0K. K is
// kept up to three digits and M up to four: 1048577 bytes are 1025K, which is too long, and so
// become 2M.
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

// The space a file takes on disk: 10 bytes in clusters of 4096 give 4096, and 0 stays 0. An
// unknown cluster size (zero or less) leaves the size as it is and avoids a division by zero.
int64_t ClusterRounded(int64_t size, int64_t clusterSize) {
  if (clusterSize <= 0) return size;
  return (size + clusterSize - 1) / clusterSize * clusterSize;
}

namespace {

// "NAME.EXT" as the listing splits it: a name of dots is all name; the name is cut to eight
// characters and the extension, dot included, to four.
void SplitShownName(std::string_view name, std::string_view& namePart, std::string_view& ext) {
  // Keeps "." and ".." in the name field; splitting at the dot would leave the name empty.
  if (!name.empty() && name[0] == '.') {
    namePart = name.substr(0, 8);
    ext = {};
  } else {
    SplitNameParts(name, namePart, ext);
    namePart = namePart.substr(0, 8);
    ext = ext.substr(0, 4);
  }
}

// The name in its two fields, the DOS way.
void PutDosName(LineText& line, std::string_view namePart, std::string_view ext) {
  line.PutPadded(namePart, 9);
  // The extension comes with its dot, which this layout replaces by the blank that ends the
  // nine-wide name field. An empty one is passed on as it is, since substr(1) of an empty view
  // throws.
  line.PutPadded(ext.empty() ? ext : ext.substr(1), 3);
}

// What follows the name in one column: the directory tag or the size after its two-byte
// prefix, then the date and time.
void PutOneColumnStats(LineText& line, int64_t size, uint32_t time, const char* prefix,
                       std::string_view dirTag, const CountrySettings& country,
                       bool use24HourClock) {
  // A size of -1 marks a directory. The tag has to be as wide as the 11 characters written for a
  // file (2 + 8 + 1), or the dates no longer line up.
  if (size == -1) {
    line.Put(dirTag);
  } else {
    line.Put(std::string_view(prefix, 2));
    line.PutRightAligned(size, 8);
    line.Put(' ');
  }
  PutDateTime(line.Room(16), time, country, use24HourClock);
  line.Grow(16);
}

std::string OneColumnDirTag(const Language& language) {
  return " <" + language.Text(MsgDirTag) + ">     ";
}

}  // namespace

namespace {

// MakePlainLine for the usual entry, in place: a DOS name of at most 12 bytes that does not
// begin with a dot (no path in it), and a directory or a size of at most eight digits. False,
// with nothing appended, for any other.
bool MakeShortPlainLine(const PlainLineForm& form, std::string_view name, int64_t size,
                        uint32_t time, std::string& out) {
  size_t n = name.size();
  // These limits keep the fixed buffers below large enough: 12 name bytes fit `bytes` with room
  // for a four-byte load after the last possible dot, and eight digits fit the size field.
  if (n == 0 || n > 12 || name[0] == '.' || size < -1 || size > 99999999) return false;
  constexpr uint64_t kBlanks = 0x20 * kEveryByte;
  // The name eight bytes at a time, the bytes after it read as "A", which changes nothing.
  char bytes[16];
  std::memset(bytes, 'A', sizeof bytes);
  CopyShort(bytes, name.data(), n);
  uint64_t words[2];
  std::memcpy(words, bytes, sizeof words);
  uint64_t paths = 0, dots[2], outside = 0;
  for (int k = 0; k < 2; ++k) {
    uint64_t v = words[k];
    paths |= EqualBytes(v, '\\') | EqualBytes(v, ':');
    dots[k] = EqualBytes(v, '.');
    outside |= OutsidePrintable(v);
  }
  if (paths != 0) return false;
  bool printable = form.plainText && outside == 0;
  // The name up to its first dot, cut to eight and padded with blanks to nine, then up to
  // three after the dot, padded to three.
  size_t dot = dots[0] != 0   ? static_cast<size_t>(__builtin_ctzll(dots[0])) / 8
               : dots[1] != 0 ? 8 + static_cast<size_t>(__builtin_ctzll(dots[1])) / 8
                              : n;
  char line[64];
  std::memset(line, ' ', 24);
  uint64_t base = words[0];
  // Byte 0 of the name is the lowest byte of the word, so the mask keeps the first `dot` bytes and
  // turns the rest to blanks. For "README.TXT" dot is 6 and the field becomes "README" and two
  // blanks. From 8 on the word is already full, and a shift by 64 bits would be undefined.
  if (dot < 8) {
    uint64_t keep = (uint64_t{1} << (8 * dot)) - 1;
    base = (base & keep) | (kBlanks & ~keep);
  }
  std::memcpy(line, &base, 8);
  if (dot < n) {
    // For "README.TXT" this is min(10 - 6 - 1, 3) = 3. Four bytes are loaded and stored, but the
    // mask makes at least the fourth a blank; it falls on line[12], where the tag or the size
    // prefix begins.
    size_t extLength = std::min<size_t>(n - dot - 1, 3);
    uint32_t ext;
    std::memcpy(&ext, bytes + dot + 1, 4);
    uint32_t keep = static_cast<uint32_t>((uint64_t{1} << (8 * extLength)) - 1);
    ext = (ext & keep) | (static_cast<uint32_t>(kBlanks) & ~keep);
    std::memcpy(line + 9, &ext, 4);
  }
  size_t at = 12;
  if (size == -1) {
    // 12 bytes of name, 32 of tag, 16 of date and the line end make 61, within the 64 of `line`. A
    // longer tag goes to the general path, and nothing has been appended by then.
    if (form.dirTag.size() > 32) return false;
    std::memcpy(line + at, form.dirTag.data(), form.dirTag.size());
    at += form.dirTag.size();
  } else {
    // Two blanks, the size right-aligned in eight, a blank: blank already.
    char* digit = line + at + 10;
    uint64_t value = static_cast<uint64_t>(size);
    do {
      *--digit = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    at += 11;
  }
  PutDateTime(line + at, time, form.country, form.use24HourClock);
  at += 16;
  if (printable || form.rawCodePage) {
    // The same in every output form.
    line[at++] = '\n';
    out.append(line, at);
  } else {
    platform::Console::Encode(form.rawCodePage, std::string_view(line, at), out);
    out += '\n';
  }
  return true;
}

}  // namespace

// Appends one finished line to `out`, with its line end, leaving what is there in place. The short
// form is tried first; the general path below handles the rest, such as names with a path, longer
// names or sizes above 99999999, with the helpers that WriteOneColumn uses.
void MakePlainLine(const PlainLineForm& form, const std::string& name, int64_t size,
                   uint32_t time, std::string& out) {
  if (MakeShortPlainLine(form, name, size, time, out)) return;
  // Kept between calls to reuse its storage, and one per thread so that lines can be made on
  // several threads at once. It still holds the previous line until cleared.
  thread_local LineText line;
  line.clear();
  std::string_view namePart, ext;
  SplitShownName(std::string_view(name.data(), std::min<size_t>(name.size(), 79)), namePart, ext);
  PutDosName(line, namePart, ext);
  PutOneColumnStats(line, size, time, "  ", form.dirTag, form.country, form.use24HourClock);
  platform::Console::Encode(form.rawCodePage, line.view(), out);
  out += '\n';
}

// Returns false, with `form` untouched, when a plain entry's line depends on more than its name,
// size and time, or when the totals need the cluster-rounded space that FormatEntryLine adds up
// file by file. A setting that changes plain one-column lines must be added to this test, or made
// lines will ignore it.
bool EntryLineWriter::PlainLines(PlainLineForm& form) const {
  const Settings& s = settings_;
  if (!s.oneColumn() || context_.Coloured() || s.barePathNames || s.leftJustifyNames ||
      s.noFileStats || s.lowerCaseNames || s.lowerCaseFileNames || s.actualSpaceFiles ||
      s.actualSpaceTotals || s.fullFooter) {
    return false;
  }
  form.country = context_.country;
  form.use24HourClock = s.use24HourClock;
  form.rawCodePage = console_.RawCodePage();
  form.dirTag = OneColumnDirTag(context_.language);
  auto printable = [](char c) { return c >= 0x20 && c < 0x7F; };
  // Settles once what is the same for all lines, so that MakeShortPlainLine has just the name left
  // to check before it can skip encoding.
  form.plainText = platform::IsPrintableAscii(form.dirTag) &&
                   printable(form.country.dateSeparator) && printable(form.country.timeSeparator);
  return true;
}

void EntryLineWriter::WriteMadeLines(std::string_view text) {
  // Text still waiting in line_ belongs before these lines. Neither the counters nor the column
  // state change here, so the caller has to count the entries.
  Emit();
  console_.WriteEncodedLines(text);
}

EntryLineWriter::EntryLineWriter(const ListingContext& context)
    : context_(context), console_(context.console), settings_(context.settings) {}

void EntryLineWriter::StartDirectory(const std::string& listingDir, const std::string& hostFolder) {
  listingDir_ = listingDir;
  if (settings_.barePathNames) lowerListingDir_ = LowerText(listingDir);
  hostFolder_ = hostFolder;
  // Without this the first entry would end a line that was never begun, or be joined to the last
  // entry of the directory before.
  columnPosition_ = 0;
  rightColumnNext_ = false;
  previousWasArchive_ = false;
  previousWasLast_ = false;
  // The language is settled before any directory is listed: the tags are made once.
  if (oneColumnDirTag_.empty()) {
    // A tag stands in for a size and its blanks. With a text of three letters the one-column tag
    // is 11 wide (2 + 8 + 1), the two-column one 10 (2 + 7 + 1) and the multi-column one 6 (2 +
    // 4); the narrow tag, with one letter, is 5 (1 + 4).
    std::string tag = context_.language.Text(MsgDirTag);
    oneColumnDirTag_ = OneColumnDirTag(context_.language);
    twoColumnDirTag_ = " <" + tag + ">    ";
    multiColumnDirTag_ = " <" + tag + ">";
    narrowDirTag_ = "  <" + context_.language.Text(MsgDirLetter) + ">";
  }
}

const char* EntryLineWriter::Glyph(int index) const {
  return kGlyphs[settings_.textLinesOnly ? 1 : 0][index];
}

// Has to run before the console is written to directly, asked for its column or given another
// colour; otherwise the waiting text would come out late or in the wrong colour.
void EntryLineWriter::Emit() {
  if (line_.empty()) return;
  console_.Write(line_.view());
  line_.clear();
}

void EntryLineWriter::EndLine() {
  Emit();
  context_.EndLine();
}

// `kind` is ' ' for a plain entry and 'X' for an archive; other values are drawn as archive
// members, with `isLast` on the final one. A size of -1 means a directory.
void EntryLineWriter::FormatEntryLine(const std::string& fullName, int64_t size, uint32_t time,
                                      char kind, bool isLast, const std::string& comment,
                                      const std::string& longName) {
  std::string_view name(fullName.data(), std::min<size_t>(fullName.size(), 79));
  bool listedFile = size != -1 && (kind == ' ' || kind == 'X');
  // Counts directories and members as well, and it is this count that the limit on listed entries
  // is compared with. The byte totals below take in files and archives but no members, whose bytes
  // are already part of their archive.
  context_.counters.entriesListed += 1;
  if (listedFile) {
    context_.counters.bytesListed += size;
    if (settings_.actualSpaceTotals || settings_.fullFooter) {
      context_.counters.spaceListed += ClusterRounded(size, context_.geometry.clusterSize);
    }
  }
  // Members are lowered unless upper case is asked for, which sets them apart from the files
  // around them. Bytes outside A to Z stay as they are, and lowered_ is a member because `name`
  // goes on pointing into it.
  if (settings_.lowerCaseNames || (settings_.lowerCaseFileNames && size != -1) ||
      (!settings_.upperCaseNames && kind != ' ' && kind != 'X')) {
    lowered_.assign(name);
    for (char& c : lowered_) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    name = lowered_;
  }
  std::string_view namePart, ext;
  SplitShownName(name, namePart, ext);
  columnPosition_ += 1;
  int columns = settings_.entriesPerLine;
  bool multi = columns >= 3 && columns <= 9;
  // A row is ended by the entry that starts the next one, not by the one that fills it. With three
  // columns, entries 4 and 7 do so (4 % 3 == 1); the very first has no row to end.
  if ((multi && columnPosition_ % columns == 1 && columnPosition_ != 1) ||
      (columns == 2 && !rightColumnNext_ && columnPosition_ != 1)) {
    EndLine();
  }
  // Comes after the counting, so that bytesListed holds true sizes: a 10-byte file on 4096-byte
  // clusters adds 10 but shows as 4096.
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
  if (context_.Coloured()) {
    Emit();
    console_.SetAttribute(platform::Console::kStartAttribute);
  }
}

void EntryLineWriter::SetNameColour(std::string_view namePart, std::string_view ext,
                                    int64_t size) {
  // What waits in line_ must go out in the old colour. The callers test Coloured() first, since
  // the colour table is dereferenced here.
  Emit();
  std::string name(namePart);
  name += ext;
  console_.SetForeground(
      static_cast<uint8_t>(LookupEntryColour(*context_.colours, name, size == -1)));
}

void EntryLineWriter::WriteEntryName(std::string_view namePart, std::string_view ext,
                                     int64_t size) {
  if (context_.Coloured()) SetNameColour(namePart, ext, size);
  if (settings_.barePathNames) {
    bool lower = settings_.lowerCaseNames || settings_.lowerCaseFileNames;
    line_.Put(lower ? lowerListingDir_ : listingDir_);
  }
  if (settings_.leftJustifyNames) {
    // The line may already hold the folder or a connector, so the 12 characters are measured from
    // here. PutDosName also takes 12, which keeps the columns after the name in place for both
    // forms.
    size_t at = line_.size();
    line_.Put(namePart);
    line_.Put(ext);
    // Cut or padded to 12 characters, as the name and extension together.
    size_t written = line_.size() - at;
    if (written > 12) {
      line_.Cut(at + 12);
    } else {
      line_.PutPadded({}, 12 - written);
    }
  } else {
    PutDosName(line_, namePart, ext);
  }
  // Otherwise the name's colour stays in force for the rest of the entry, and the layout restores
  // it at the end.
  if (settings_.colourNameOnly) RestoreColour();
}

void EntryLineWriter::WriteHostPathLine(std::string_view namePart, std::string_view ext,
                                        int64_t size, const std::string& longName) {
  if (context_.Coloured()) SetNameColour(namePart, ext, size);
  // An entry without a name of its own (an erased one, a FAT entry with no long name) is
  // written by the name the listing shows, in the case it shows it.
  std::string shown(namePart);
  shown += ext;
  console_.WriteHostText(hostFolder_ + (longName.empty() ? platform::Cp437ToUtf8(shown) : longName));
  RestoreColour();
  EndLine();
}

void EntryLineWriter::WriteMultiColumn(std::string_view namePart, std::string_view ext,
                                       int64_t size, char kind, bool isLast) {
  // What is left of the entry's share after the 12 of its name. On 80 columns, four entries leave
  // 8, so a narrow size takes 5 and the filler 3; three leave 14, split into 6 and 8. Below 7 no
  // size is shown.
  int width = console_.Width() / settings_.entriesPerLine - 12;
  WriteEntryName(namePart, ext, size);
  if (!settings_.noFileStats) {
    if (width >= 7 && width <= 9) {
      if (size == -1) {
        line_.Put(narrowDirTag_);
      } else {
        line_.Put(' ');
        line_.Put(CompactSize(size));
      }
      width -= 5;
    } else if (width >= 10) {
      if (size == -1) {
        line_.Put(multiColumnDirTag_);
      } else {
        line_.Put("  ");
        line_.Put(CompactSize(size));
      }
      width -= 6;
    }
  }
  std::string filler;
  // Blanks follow an entry that leads nowhere: a plain one or the last member. The others draw a
  // line ending in an arrow towards the next entry, with the arrow taking the last place of the
  // width.
  if (Plain(kind) || (kind != 'X' && isLast)) {
    filler.assign(width, ' ');
  } else {
    const char* fill = Glyph(kind == 'X' ? kArchiveFiller : kMemberFiller);
    for (int i = 0; i + 1 < width; ++i) filler += fill;
    filler += Glyph(kArrow);
  }
  // A filler that is nothing but the arrow is spared, as the separator would replace it.
  if (settings_.verticalLines && !filler.empty() && (filler[0] == ' ' || filler.size() > 1)) {
    filler[0] = Glyph(kSeparator)[0];
  }
  Emit();
  // Keeps the row from reaching the right edge. With four entries on 80 columns the last would end
  // at 80, so its filler shrinks from 3 to 2, losing the separator if there is one. The Emit above
  // makes Column() count the name and size.
  if (!filler.empty() && console_.Column() + static_cast<int>(filler.size()) >= console_.Width()) {
    filler.erase(0, 1);
  }
  // The column separator keeps the start-up colours when the names are coloured.
  if (context_.Coloured() && !filler.empty() && filler[0] == Glyph(kSeparator)[0]) {
    // Saved so that the rest of the filler can go on in the colour of its entry.
    uint8_t inForce = console_.Attribute();
    RestoreColour();
    console_.Write(filler[0]);
    filler.erase(0, 1);
    console_.SetAttribute(inForce);
  }
  console_.Write(filler);
  RestoreColour();
}

// A left entry takes 39 columns (12 name, 10 size, 16 date, 1 marker) and a right one 40 with its
// connector, 79 in all. rightColumnNext_ says which side is due.
void EntryLineWriter::WriteTwoColumn(std::string_view namePart, std::string_view ext,
                                     int64_t size, uint32_t time, char kind, bool isLast) {
  if (kind == 'X' && !settings_.noExpansion) {
    if (rightColumnNext_) {
      rightColumnNext_ = false;
      EndLine();
    }
    // Sets an archive off with an empty line. After a last member the line has already been ended
    // twice, there and by FormatEntryLine, so another would leave two.
    if (!previousWasLast_) EndLine();
  }
  if (rightColumnNext_) {
    if (Plain(kind)) {
      line_.Put("  ");
    } else if (isLast) {
      line_.Put(Glyph(previousWasArchive_ ? kConnectLastAfterArchive : kConnectLast));
    } else {
      line_.Put(Glyph(previousWasArchive_ ? kConnectMemberAfterArchive : kConnectMember));
    }
  }
  WriteEntryName(namePart, ext, size);
  if (!settings_.noFileStats) {
    if (size == -1) {
      line_.Put(twoColumnDirTag_);
    } else {
      line_.Put("  ");
      line_.PutRightAligned(size, 7);
      line_.Put(' ');
    }
    PutDateTime(line_.Room(16), time, context_.country, settings_.use24HourClock);
    line_.Grow(16);
  }
  if (!rightColumnNext_) {
    if (Plain(kind)) {
      line_.Put(' ');
    } else {
      line_.Put(Glyph(kind == 'X' ? kArchiveMarker : kMemberMarker));
    }
  }
  // Set after the connector is drawn, because that choice needs the entry before this one.
  previousWasArchive_ = kind == 'X';
  previousWasLast_ = isLast;
  // The last member closes its row even from the left side, so that what follows the archive does
  // not share a line with it.
  if (isLast) {
    if (!rightColumnNext_) {
      line_.Put(Glyph(kClosing));
    } else {
      rightColumnNext_ = false;
    }
    RestoreColour();
    EndLine();
  } else {
    RestoreColour();
    Emit();
    rightColumnNext_ = !rightColumnNext_;
  }
}

void EntryLineWriter::WriteOneColumn(std::string_view namePart, std::string_view ext,
                                     int64_t size, uint32_t time, char kind, bool isLast,
                                     const std::string& comment) {
  WriteEntryName(namePart, ext, size);
  if (!settings_.noFileStats) {
    // Every prefix is two bytes of code page 437.
    const char* prefix = Plain(kind)   ? "  "
                         : kind == 'X' ? Glyph(kArchivePrefix)
                         : isLast      ? Glyph(kLastMemberPrefix)
                                       : Glyph(kMemberPrefix);
    PutOneColumnStats(line_, size, time, prefix, oneColumnDirTag_, context_.country,
                      settings_.use24HourClock);
    // Name, size and date take 39 columns, so a comment cut to 40 ends at 79 and stays on an
    // 80-column line. Without file statistics no comment is written either.
    if (console_.Width() >= 80 && !comment.empty() && !settings_.noComments) {
      line_.Put(std::string_view(comment).substr(0, 40));
    }
  }
  RestoreColour();
  EndLine();
}

// Ends a row whose left entry is still waiting for a right one, and makes the next entry start on
// the left. In other layouts, or when no left entry is waiting, it does nothing.
void EntryLineWriter::FinishTwoColumnLine() {
  if (settings_.entriesPerLine == 2 && rightColumnNext_) {
    rightColumnNext_ = false;
    EndLine();
  }
}

}  // namespace vls
