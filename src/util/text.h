#pragma once
// Small text and number routines shared by every subsystem. Texts are code page 437 bytes;
// case conversion touches only the ASCII letters.
#include <cstdint>
#include <string>
#include <string_view>

namespace vls {

std::string UpperText(std::string s);
std::string LowerText(std::string s);
// First character and every character after a blank upper case, other capitals lower case.
std::string TitleCase(std::string s);
std::string DecimalText(int64_t value);
// Decimal text fitted to exactly `width`: filled on the left, or only its last digits kept.
std::string ZeroPad(int64_t value, int width, char fill);
// Decimal text filled on the left to `width` (1 to 15), never cut; "ERR!" for other widths.
std::string WordNumberText(uint16_t value, int width, char fill);
// Exactly `width` characters: padded with blanks, or cut keeping the first (left-aligned) or
// the last (right-aligned) characters.
std::string PadText(const std::string& s, int width, bool leftAlign);
// Like PadText, but never cuts: numbers widen their field instead of losing digits.
std::string RightAlign(const std::string& s, int width);
// Eight upper-case hex digits cut to `width` (1 to 8), leading zeros but the last replaced by
// `fill`; "ERR!" for other widths.
std::string HexText(uint32_t value, int width, char fill);
// Takes the next blank-separated word off the front of `text` (leading blanks are not skipped).
std::string NextWord(std::string& text);
bool MatchNamePart(std::string_view name, std::string_view pattern);
// DOS-style match of NAME.EXT against a pattern (see the unit's tests for the exact rules).
bool WildMatch(std::string_view fileName, std::string_view pattern);

// A DOS path split as DOS splits it: the directory with its trailing backslash (or the drive
// and colon), the name, and the extension from the name's first dot on, dot included.
struct PathParts {
  std::string dir;
  std::string name;
  std::string ext;
};
PathParts SplitPath(const std::string& path);
// The directory SplitPath gives `path`, as a view of it.
std::string_view PathDirectory(std::string_view path);
// The extension SplitPath gives `path`, as a view of it, for callers that need no other part.
std::string_view PathExtension(std::string_view path);
// The name and extension SplitPath gives `path`, as views of it.
void SplitNameParts(std::string_view path, std::string_view& name, std::string_view& ext);

// Appending forms of the routines above, for text built up in place: DecimalText;
// PadText(s, width, true); RightAlign(DecimalText(value), width).
void AppendDecimal(std::string& out, int64_t value);
void AppendPadded(std::string& out, std::string_view s, size_t width);
void AppendRightAligned(std::string& out, int64_t value, size_t width);

}  // namespace vls
