/*
 * Turns names and patterns into blank-padded forms of equal length, so that matching is a
 * comparison position by position. FcbName and FcbPattern share FcbForm and differ in whether "*"
 * expands; FcbMatches works on their results, not on raw text.
 */
#include "platform/fcb_match.h"

#include <algorithm>

#include "platform/alias.h"
#include "platform/dos.h"

namespace vls::platform {
namespace {

constexpr size_t kNameWidth = 8;
constexpr size_t kExtWidth = 3;

// Copies `field` into the blank-padded slot of `width` at `slot`; "*" fills the rest with "?"
// when `wildcards` is set.
void FcbField(std::string_view field, char* slot, size_t width, bool wildcards) {
  // Only the characters of `field` are written, so the slot must already hold blanks.
  for (size_t i = 0; i < width && i < field.size(); ++i) {
    if (wildcards && field[i] == '*') {
      std::fill(slot + i, slot + width, '?');
      break;
    }
    slot[i] = field[i];
  }
}

std::string FcbForm(std::string_view text, bool wildcards) {
  // Asked for every pattern searched and every name matched: made in place.
  std::string out(kNameWidth + kExtWidth, ' ');
  // Splitting at the first dot would turn ".." into an empty name with the extension ".", so both
  // are copied whole.
  if (text == "." || text == "..") {
    FcbField(text, out.data(), out.size(), false);
    return out;
  }
  std::string upper = UpperDosName(std::string(text));
  std::string_view s = upper;
  size_t dot = s.find('.');
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  FcbField(s.substr(0, dot), out.data(), kNameWidth, wildcards);
  FcbField(ext, out.data() + kNameWidth, kExtWidth, wildcards);
  return out;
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
  // What remains are guarded bits the mask lacks: a hidden directory under a mask naming only
  // hidden leaves the directory bit and is refused.
  return (attr & kMaskedBits & ~mask) == 0;
}

}  // namespace vls::platform
