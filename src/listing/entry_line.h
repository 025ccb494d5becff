#pragma once
// The one writer of entry lines: files, directories, archives, archive members and erased
// entries, in one, two or three to nine columns.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "listing/listing_context.h"

namespace vls {

// The text of one line as it is built: appends that cost a copy and no allocation once the
// buffer has grown to the longest line.
class LineText {
 public:
  void Put(std::string_view text) {
    char* to = Room(text.size() + 16);
    size_t n = text.size();
    if (n <= 16) {
      // Short pieces, the usual ones, as two copies of eight bytes that may overlap.
      if (n >= 8) {
        std::memcpy(to, text.data(), 8);
        std::memcpy(to + n - 8, text.data() + n - 8, 8);
      } else {
        for (size_t i = 0; i < n; ++i) to[i] = text[i];
      }
    } else {
      std::memcpy(to, text.data(), n);
    }
    size_ += n;
  }
  void Put(char c) {
    *Room(1) = c;
    ++size_;
  }
  // `text` cut or padded with blanks on the right to `width`.
  void PutPadded(std::string_view text, size_t width) {
    size_t n = text.size() < width ? text.size() : width;
    char* to = Room(width);
    if (n) std::memcpy(to, text.data(), n);
    std::memset(to + n, ' ', width - n);
    size_ += width;
  }
  // The decimal form of `value`, padded with blanks on the left to `width` and never cut.
  void PutRightAligned(int64_t value, size_t width);
  // Room for `count` bytes after the text, to be filled and then taken with Grow.
  char* Room(size_t count) {
    if (size_ + count > buffer_.size()) buffer_.resize(2 * (size_ + count));
    return buffer_.data() + size_;
  }
  void Grow(size_t count) { size_ += count; }
  void Cut(size_t size) { size_ = size; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return std::string_view(buffer_.data(), size_); }
  void clear() { size_ = 0; }

 private:
  std::string buffer_ = std::string(256, ' ');
  size_t size_ = 0;
};

// What the line of a plain entry in one column takes, copied so that other threads can make
// such lines while the listing goes on (MakePlainLine).
struct PlainLineForm {
  CountrySettings country;
  bool use24HourClock = false;
  bool rawCodePage = false;  // the console's output form (platform::Console::Encode)
  std::string dirTag;
  // The tag and the separators are printable ASCII, the same in every output form.
  bool plainText = false;
};

// The line EntryLineWriter writes for a plain entry (no archive, comment or colour) named
// `name` in one column, `size` -1 for a directory, in the console's output form and with its
// line end, appended to `out`.
void MakePlainLine(const PlainLineForm& form, const std::string& name, int64_t size,
                   uint32_t time, std::string& out);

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
  // The form of this run's lines, when every plain entry's line is one that MakePlainLine
  // makes and the counters need nothing of it but its size; false otherwise.
  bool PlainLines(PlainLineForm& form) const;
  // Lines MakePlainLine made, written as they are.
  void WriteMadeLines(std::string_view text);

 private:
  void WriteMultiColumn(std::string_view namePart, std::string_view ext, int64_t size, char kind,
                        bool isLast);
  void WriteTwoColumn(std::string_view namePart, std::string_view ext, int64_t size,
                      uint32_t time, char kind, bool isLast);
  void WriteOneColumn(std::string_view namePart, std::string_view ext, int64_t size,
                      uint32_t time, char kind, bool isLast, const std::string& comment);
  void WriteEntryName(std::string_view namePart, std::string_view ext, int64_t size);
  // /B /LFN: the entry's whole host path, as the host holds it, and the line end.
  void WriteHostPathLine(std::string_view namePart, std::string_view ext, int64_t size,
                         const std::string& longName);
  // With a colour file, the colour of the entry's name.
  void SetNameColour(std::string_view namePart, std::string_view ext, int64_t size);
  // With a colour file, back to the start-up colours.
  void RestoreColour();
  // Hands the text gathered for the line so far to the console: before a colour changes,
  // before the console's column is asked, and at the line's end.
  void Emit();
  // Emit, then end the line and count it.
  void EndLine();
  bool Plain(char kind) const { return kind == ' ' || settings_.noExpansion; }
  const char* Glyph(int index) const;

  const ListingContext& context_;
  platform::Console& console_;
  const Settings& settings_;
  std::string listingDir_;
  std::string lowerListingDir_;
  std::string hostFolder_;
  std::string oneColumnDirTag_, twoColumnDirTag_, multiColumnDirTag_, narrowDirTag_;
  LineText line_;        // the text of the line not yet handed to the console
  std::string lowered_;  // the lower-case form of the name being written

  uint32_t columnPosition_ = 0;
  bool rightColumnNext_ = false;
  bool previousWasArchive_ = false;
  bool previousWasLast_ = false;
};

// The packed DOS date and time as the listing shows it: 16 characters, blanks for 0.
std::string DateTimeText(uint32_t time, const CountrySettings& country, bool use24HourClock);
// The same, written to `out` (16 characters).
void PutDateTime(char* out, uint32_t time, const CountrySettings& country, bool use24HourClock);
// A size in at least 4 characters: kilobytes, megabytes or gigabytes, each rounded up.
std::string CompactSize(int64_t size);
// Size rounded up to whole clusters.
int64_t ClusterRounded(int64_t size, int64_t clusterSize);

}  // namespace vls
