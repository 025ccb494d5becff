#include "inspect/descriptions_bbs.h"

#include <algorithm>

#include "platform/alias.h"
#include "util/text.h"

namespace vls::inspect {
namespace {

constexpr size_t kCommentLimit = 40;
constexpr char kEndOfText = 0x1A;
constexpr size_t kNone = std::string_view::npos;

bool IsGap(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

size_t SkipGap(std::string_view line, size_t at) {
  while (at < line.size() && IsGap(line[at])) ++at;
  return at;
}

size_t SkipDigits(std::string_view line, size_t at) {
  while (at < line.size() && IsDigit(line[at])) ++at;
  return at;
}

// The position after a field that ends at `end` and the blanks and tabs after it; kNone when
// something else follows the field. A field may also end the line.
size_t AfterField(std::string_view line, size_t end) {
  if (end < line.size() && !IsGap(line[end])) return kNone;
  return SkipGap(line, end);
}

// A download counter in square brackets ("[03]", "[ 3]") at `at`.
size_t SkipCounter(std::string_view line, size_t at) {
  if (at >= line.size() || line[at] != '[') return kNone;
  size_t p = at + 1;
  bool digit = false;
  for (; p < line.size() && (IsDigit(line[p]) || line[p] == ' '); ++p) digit |= IsDigit(line[p]);
  if (!digit || p >= line.size() || line[p] != ']') return kNone;
  return AfterField(line, p + 1);
}

// A date nn-nn-nn or nn/nn/nn, the year also of four digits, at `at`; the end of it or kNone.
size_t DateEnd(std::string_view line, size_t at) {
  size_t month = SkipDigits(line, at);
  if (month - at != 2 || month >= line.size()) return kNone;
  char separator = line[month];
  if (separator != '-' && separator != '/') return kNone;
  size_t day = SkipDigits(line, month + 1);
  if (day - month != 3 || day >= line.size() || line[day] != separator) return kNone;
  size_t year = SkipDigits(line, day + 1);
  return year - day == 3 || year - day == 5 ? year : kNone;
}

// A size of digits and a date after it ("12345  01-02-95") at `at`: the two only together, so
// that a description beginning with a number keeps it.
size_t SkipSizeAndDate(std::string_view line, size_t at) {
  size_t digits = SkipDigits(line, at);
  if (digits == at || digits >= line.size() || !IsGap(line[digits])) return kNone;
  size_t date = DateEnd(line, SkipGap(line, digits));
  return date == kNone ? kNone : AfterField(line, date);
}

// Upper-cases a name as DOS keeps names; plain ASCII, nearly every name of a list, without
// building a string for it.
void UpperInPlace(char* name, size_t length) {
  bool ascii = true;
  for (size_t i = 0; i < length; ++i) {
    char& c = name[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  }
  if (ascii) return;
  std::string upper = platform::UpperDosName(std::string(name, length));
  std::copy(upper.begin(), upper.end(), name);
}

// FNV-1a: names are at most twelve bytes, and this spreads them well enough.
size_t NameHash(std::string_view name) {
  uint64_t hash = 14695981039346656037u;
  for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
  return static_cast<size_t>(hash ^ (hash >> 32));
}

}  // namespace

DescriptionLoad FilesBbsTable::Load(platform::File& file) {
  Free();
  int64_t size = file.Size();
  if (size <= 0 || size > kMaxFileSize) return DescriptionLoad::absent;
  std::string bytes(static_cast<size_t>(size), '\0');
  if (file.ReadAt(0, bytes.data(), bytes.size()) != size) return DescriptionLoad::absent;
  Parse(std::move(bytes));
  return DescriptionLoad::loaded;
}

void FilesBbsTable::Parse(std::string text) {
  Free();
  text_ = std::move(text);
  loaded_ = true;
  text_.resize(std::min(text_.size(), text_.find(kEndOfText)));
  for (size_t start = 0; start < text_.size();) {
    size_t end = std::min(text_.find('\n', start), text_.size());
    ParseLine(start, end);
    start = end + 1;
  }
  BuildIndex();
}

void FilesBbsTable::ParseLine(size_t start, size_t end) {
  std::string_view line(text_.data() + start, end - start);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  size_t nameEnd = 0;
  while (nameEnd < line.size() && !IsGap(line[nameEnd])) ++nameEnd;
  std::string_view name = line.substr(0, nameEnd);
  if (!platform::IsShortName(name)) return;
  UpperInPlace(text_.data() + start, nameEnd);
  size_t at = SkipGap(line, nameEnd);
  if (size_t after = SkipCounter(line, at); after != kNone) at = after;
  if (size_t after = SkipSizeAndDate(line, at); after != kNone) at = after;
  size_t textEnd = line.size();
  while (textEnd > at && IsGap(line[textEnd - 1])) --textEnd;
  size_t length = textEnd - at;
  lines_.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(start + at),
                    static_cast<uint32_t>(length), static_cast<uint8_t>(nameEnd)});
}

void FilesBbsTable::BuildIndex() {
  size_t slots = 16;
  while (slots < 2 * lines_.size()) slots *= 2;
  index_.assign(slots, 0);
  for (size_t i = 0; i < lines_.size(); ++i) {
    std::string_view name = NameOf(lines_[i]);
    size_t slot = NameHash(name) & (slots - 1);
    // The first line of a name keeps its slot; a later one is counted but never found.
    while (index_[slot] != 0 && NameOf(lines_[index_[slot] - 1]) != name) {
      slot = (slot + 1) & (slots - 1);
    }
    if (index_[slot] == 0) index_[slot] = static_cast<uint32_t>(i + 1);
  }
}

void FilesBbsTable::Free() {
  text_.clear();
  lines_.clear();
  index_.clear();
  loaded_ = false;
}

std::string FilesBbsTable::Description(const std::string& name) const {
  if (index_.empty()) return {};
  size_t mask = index_.size() - 1;
  for (size_t slot = NameHash(name) & mask; index_[slot] != 0; slot = (slot + 1) & mask) {
    const Line& line = lines_[index_[slot] - 1];
    if (NameOf(line) != name) continue;
    if (line.textLength == 0) return {};
    return " " + text_.substr(line.textAt, std::min<size_t>(line.textLength, kCommentLimit - 1));
  }
  return {};
}

std::string FilesBbsTable::CountComment() const {
  if (!loaded_) return {};
  int64_t count = lineCount();
  return " Contains " + DecimalText(count) + " file description" + (count == 1 ? "" : "s");
}

}  // namespace vls::inspect
