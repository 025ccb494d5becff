/*
 * Fits numbers into fields, matches DOS-style name patterns and cuts paths into parts. WildMatch
 * splits both its arguments with SplitName and hands each pair of halves to MatchNamePart.
 * SplitPath and the three functions that return views rest on LastComponent, so they agree on
 * where the last component and its extension begin. The appending forms build their digits in a
 * stack buffer through DecimalDigits. No state is kept between calls, and returned views point
 * into the caller's text, which has to outlive them.
 */
#include "util/text.h"

#include <bit>
#include <cstring>
#include <string_view>

#include "util/words.h"

namespace vls {
namespace {

// Plain range tests that no locale can change: a code page 437 byte above 127 is in neither range
// and passes through unconverted.
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
char ToUpper(char c) { return IsLower(c) ? static_cast<char>(c - 32) : c; }
char ToLower(char c) { return IsUpper(c) ? static_cast<char>(c + 32) : c; }

// Splits a file name at its first dot into the name part and at most three extension
// characters; `hasDot` tells whether there was a dot at all. The parts are views of `s`:
// every entry of a listing is matched, so nothing is copied.
void SplitName(std::string_view s, std::string_view& name, std::string_view& ext, bool& hasDot) {
  size_t dot = s.find('.');
  hasDot = dot != std::string_view::npos;
  name = s.substr(0, dot);
  // Cutting to three characters applies to names and patterns alike, so "page.html" and "*.htm"
  // both end up with "htm" and match.
  ext = hasDot ? s.substr(dot + 1, 3) : std::string_view();
}

}  // namespace

std::string UpperText(std::string s) {
  for (char& c : s) c = ToUpper(c);
  return s;
}

std::string LowerText(std::string s) {
  for (char& c : s) c = ToLower(c);
  return s;
}

std::string TitleCase(std::string s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (i == 0 || s[i - 1] == ' ') {
      s[i] = ToUpper(s[i]);
    } else {
      s[i] = ToLower(s[i]);
    }
  }
  return s;
}

std::string DecimalText(int64_t value) { return std::to_string(value); }

std::string ZeroPad(int64_t value, int width, char fill) {
  std::string text = DecimalText(value);
  if (width <= 0) return {};
  size_t w = static_cast<size_t>(width);
  // The minus sign is a character like the digits: -5 in width 4 filled with '0' gives "00-5", and
  // a value that is too long loses its front, sign included.
  if (text.size() < w) return std::string(w - text.size(), fill) + text;
  return text.substr(text.size() - w);
}

std::string WordNumberText(uint16_t value, int width, char fill) {
  if (width < 1 || width > 15) return "ERR!";
  std::string text = std::to_string(value);
  size_t w = static_cast<size_t>(width);
  if (text.size() < w) text.insert(0, w - text.size(), fill);
  return text;
}

std::string PadText(const std::string& s, int width, bool leftAlign) {
  // A negative width counts as zero, because the cast alone would turn it into a huge one.
  size_t w = width < 0 ? 0 : static_cast<size_t>(width);
  if (s.size() >= w) return leftAlign ? s.substr(0, w) : s.substr(s.size() - w);
  std::string pad(w - s.size(), ' ');
  return leftAlign ? s + pad : pad + s;
}

std::string RightAlign(const std::string& s, int width) {
  size_t w = width < 0 ? 0 : static_cast<size_t>(width);
  return s.size() >= w ? s : std::string(w - s.size(), ' ') + s;
}

std::string HexText(uint32_t value, int width, char fill) {
  if (width < 1 || width > 8) return "ERR!";
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4) text[i] = kDigits[value & 15];
  // Digits above the width are dropped without notice: 0x12345 in width 4 gives "2345".
  text = text.substr(8 - width);
  // Stops before the last digit so that zero still shows one: 255 in width 4 with blanks goes from
  // "00FF" to "  FF", and 0 ends as a single "0" after three blanks.
  for (size_t i = 0; i + 1 < text.size() && text[i] == '0'; ++i) text[i] = fill;
  return text;
}

std::string NextWord(std::string& text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  size_t blank = text.find(' ');
  std::string word;
  // With no blank left the whole text is the word and `text` ends empty. A leading blank gives an
  // empty word while text remains, so a caller's loop has to test `text`, not the word.
  if (blank == std::string::npos) {
    word.swap(text);
    return word;
  }
  word = text.substr(0, blank);
  text.erase(0, blank + 1);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return word;
}

bool MatchNamePart(std::string_view name, std::string_view pattern) {
  if (name.empty() && !pattern.empty()) return pattern[0] == '*' || pattern[0] == '?';
  size_t n = name.size() < pattern.size() ? name.size() : pattern.size();
  for (size_t i = 0; i < n; ++i) {
    // A star ends the comparison at once, so whatever follows it in the pattern is not looked at.
    if (pattern[i] == '*') return true;
    if (pattern[i] != '?' && ToUpper(pattern[i]) != ToUpper(name[i])) return false;
  }
  if (name.size() < pattern.size()) return pattern[n] == '*' || pattern[n] == '?';
  return name.size() == pattern.size();
}

bool WildMatch(std::string_view fileName, std::string_view pattern) {
  std::string_view name, ext, patName, patExt;
  bool nameDot = false, patDot = false;
  SplitName(fileName, name, ext, nameDot);
  SplitName(pattern, patName, patExt, patDot);
  // No dot in the pattern means any extension, so "README" finds README.TXT. "*." has a dot and an
  // empty extension, which only names without an extension match.
  if (!patDot) patExt = "*";
  if (patName.empty()) patName = "*";
  return MatchNamePart(name, patName) && MatchNamePart(ext, patExt);
}

namespace {

// Where the last component of `path` starts, and where its extension, from its first dot,
// does in that component (npos for none: "." and ".." have none). One scan from the end.
void LastComponent(std::string_view path, size_t& start, size_t& dot) {
  const char* p = path.data();
  size_t n = path.size();
  start = 0;
  dot = std::string_view::npos;
  if (n == 0) return;
  // Little-endian order puts the first character in the lowest byte, so the highest mark is the
  // last separator and the lowest mark the first dot. Other hosts take the branch below.
  if (n <= 16 && std::endian::native == std::endian::little) {
    // A DOS name or a short path: its bytes are looked at eight at a time.
    unsigned char bytes[16] = {};
    CopyShort(bytes, p, n);
    uint64_t half[2];
    std::memcpy(half, bytes, sizeof half);
    uint64_t separators[2], dots[2];
    for (int h = 0; h < 2; ++h) {
      separators[h] = EqualBytes(half[h], '\\') | EqualBytes(half[h], ':');
      dots[h] = EqualBytes(half[h], '.');
    }
    if (separators[1] != 0) {
      // The bit number divided by 8 is the byte number within the half, and 1 more steps past the
      // separator.
      start = 8 + static_cast<size_t>(63 - __builtin_clzll(separators[1])) / 8 + 1;
    } else if (separators[0] != 0) {
      start = static_cast<size_t>(63 - __builtin_clzll(separators[0])) / 8 + 1;
    }
    // The first dot at or after the start.
    for (int h = 0; h < 2; ++h) {
      uint64_t mask = dots[h];
      size_t base = 8 * static_cast<size_t>(h);
      // Clears the marks of dots before the start. In "A.B\C.D" the start is 4, so the shift by 32
      // drops the dot at 1 and keeps the one at 5. Eight bytes or more are handled apart because
      // shifting a 64-bit value by 64 is undefined.
      if (start > base) mask &= start - base >= 8 ? 0 : ~uint64_t{0} << (8 * (start - base));
      if (mask != 0) {
        dot = base + static_cast<size_t>(__builtin_ctzll(mask)) / 8;
        break;
      }
    }
  } else {
    if (const void* slash = memrchr(p, '\\', n)) {
      start = static_cast<size_t>(static_cast<const char*>(slash) - p) + 1;
    }
    // Searching only behind the last backslash makes the start follow whichever separator comes
    // later.
    if (const void* colon = memrchr(p + start, ':', n - start)) {
      start = static_cast<size_t>(static_cast<const char*>(colon) - p) + 1;
    }
    const void* first = start < n ? std::memchr(p + start, '.', n - start) : nullptr;
    if (first) dot = static_cast<size_t>(static_cast<const char*>(first) - p);
  }
  size_t length = n - start;
  if (dot == std::string_view::npos) return;
  dot -= start;
  // A dot was found, so the component has at least one character and both reads are in range. For
  // "." they read the same one.
  bool dots = length <= 2 && path[start] == '.' && path[path.size() - 1] == '.';
  if (dots) dot = std::string_view::npos;
}

}  // namespace

PathParts SplitPath(const std::string& path) {
  // Every entry line splits its name here, so the scan is a plain loop without copies.
  PathParts parts;
  size_t start = 0, dot = 0;
  LastComponent(path, start, dot);
  parts.dir.assign(path, 0, start);
  std::string_view rest(path.data() + start, path.size() - start);
  // With `dot` at npos, substr takes the whole component as the name.
  parts.name.assign(rest.substr(0, dot));
  if (dot != std::string_view::npos) parts.ext.assign(rest.substr(dot));
  return parts;
}

std::string_view PathDirectory(std::string_view path) {
  size_t start = 0, dot = 0;
  LastComponent(path, start, dot);
  return path.substr(0, start);
}

std::string_view PathExtension(std::string_view path) {
  size_t start = 0, dot = 0;
  LastComponent(path, start, dot);
  // `dot` counts from the start of the component, not of the path, so the two are added.
  return dot == std::string_view::npos ? std::string_view() : path.substr(start + dot);
}

void SplitNameParts(std::string_view path, std::string_view& name, std::string_view& ext) {
  size_t start = 0, dot = 0;
  LastComponent(path, start, dot);
  std::string_view rest = path.substr(start);
  name = rest.substr(0, dot);
  ext = dot == std::string_view::npos ? std::string_view() : rest.substr(dot);
}

namespace {

// The decimal digits of `value` at the end of `buffer`; returns where they begin.
char* DecimalDigits(int64_t value, char* end) {
  // Negating as unsigned keeps the smallest int64_t defined, whose magnitude does not fit the
  // signed type.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char* p = end;
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--p = '-';
  return p;
}

}  // namespace

void AppendDecimal(std::string& out, int64_t value) {
  // The longest value takes 19 digits and a sign, so 24 bytes are enough.
  char buffer[24];
  char* end = buffer + sizeof buffer;
  char* start = DecimalDigits(value, end);
  out.append(start, static_cast<size_t>(end - start));
}

void AppendPadded(std::string& out, std::string_view s, size_t width) {
  if (s.size() >= width) {
    out.append(s.data(), width);
  } else {
    out.append(s);
    out.append(width - s.size(), ' ');
  }
}

void AppendRightAligned(std::string& out, int64_t value, size_t width) {
  char buffer[24];
  char* end = buffer + sizeof buffer;
  char* start = DecimalDigits(value, end);
  size_t length = static_cast<size_t>(end - start);
  if (length < width) out.append(width - length, ' ');
  out.append(start, length);
}

}  // namespace vls
