#include "inspect/descriptions_fourdos.h"

#include "util/text.h"

namespace vls::inspect {
namespace {

// A line keeps at most this many characters; the listing shows only the name and the first
// characters of the description, so nothing visible is lost.
constexpr uint8_t kMaxLineLength = 93;
constexpr size_t kCommentLimit = 40;

}  // namespace

DescriptionLoad FourDosTable::Load(platform::File& file) {
  Free();
  int64_t size = file.Size();
  if (size <= 0) return DescriptionLoad::absent;
  if (size > kMaxFileSize) return DescriptionLoad::tooLarge;
  std::string bytes(static_cast<size_t>(size), '\0');
  if (file.ReadAt(0, bytes.data(), bytes.size()) != size) return DescriptionLoad::absent;
  Parse(std::move(bytes));
  return DescriptionLoad::loaded;
}

void FourDosTable::Parse(std::string text) {
  Free();
  text_ = std::move(text);
  loaded_ = true;
  size_t p = 0;
  while (p < text_.size()) p = ParseLine(p);
}

size_t FourDosTable::ParseLine(size_t p) {
  Line line;
  line.start = p;
  while (line.length < kMaxLineLength && p < text_.size() && text_[p] != '\n') {
    char c = text_[p];
    if (line.nameLength == kNoName && c == ' ') line.nameLength = line.length;
    if (c != '\r') ++line.length;
    ++p;
  }
  // The rest of an over-long line is skipped: it starts no line of its own.
  while (p < text_.size() && text_[p] != '\n') ++p;
  if (p < text_.size()) ++p;
  if (line.nameLength != kNoName) {
    size_t n = static_cast<size_t>(line.nameLength);
    text_.replace(line.start, n, UpperText(text_.substr(line.start, n)));
  }
  lines_.push_back(line);
  return p;
}

void FourDosTable::Free() {
  text_.clear();
  lines_.clear();
  loaded_ = false;
}

std::string FourDosTable::Description(const std::string& name) const {
  for (const Line& line : lines_) {
    if (line.nameLength == kNoName || static_cast<size_t>(line.nameLength) != name.size()) continue;
    if (text_.compare(line.start, name.size(), name) != 0) continue;
    std::string rest = text_.substr(line.start, line.length);
    NextWord(rest);
    return (" " + rest).substr(0, kCommentLimit);
  }
  return {};
}

std::string FourDosTable::CountComment() const {
  if (!loaded_) return {};
  uint16_t count = lineCount();
  return " Contains " + DecimalText(count) + " file description" + (count == 1 ? "" : "s");
}

}  // namespace vls::inspect
