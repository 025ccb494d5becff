#include "platform/fcb_match.h"

#include "platform/alias.h"
#include "platform/dos.h"

namespace vls::platform {
namespace {

constexpr size_t kNameWidth = 8;
constexpr size_t kExtWidth = 3;

// Copies `field` into a blank-padded slot of `width`; "*" fills the rest with "?" when
// `wildcards` is set.
std::string FcbField(std::string_view field, size_t width, bool wildcards) {
  std::string out(width, ' ');
  for (size_t i = 0; i < width && i < field.size(); ++i) {
    if (wildcards && field[i] == '*') {
      out.replace(i, width - i, width - i, '?');
      break;
    }
    out[i] = field[i];
  }
  return out;
}

std::string FcbForm(std::string_view text, bool wildcards) {
  if (text == "." || text == "..") return FcbField(text, kNameWidth + kExtWidth, false);
  std::string upper = UpperDosName(std::string(text));
  std::string_view s = upper;
  size_t dot = s.find('.');
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  return FcbField(s.substr(0, dot), kNameWidth, wildcards) + FcbField(ext, kExtWidth, wildcards);
}

}  // namespace

std::string FcbName(std::string_view name) { return FcbForm(name, false); }

std::string FcbPattern(std::string_view pattern) { return FcbForm(pattern, true); }

bool FcbMatches(std::string_view pattern, std::string_view name) {
  if (pattern.size() != name.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

bool HasWildcards(std::string_view pattern) {
  return pattern.find_first_of("*?") != std::string_view::npos;
}

bool MaskAllows(uint8_t attr, uint8_t mask) {
  constexpr uint8_t kMaskedBits = kAttrHidden | kAttrSystem | kAttrDirectory;
  return (attr & kMaskedBits & ~mask) == 0;
}

}  // namespace vls::platform
