/*
 * Converts names between UTF-8 and code page 437 around one glyph table indexed by byte. Going
 * out, a byte picks its glyph directly; coming in, DecodeUtf8 yields a code point that
 * ReverseTable, built from the upper half of the same table, turns back into a byte. Text that
 * IsPrintableAscii accepts skips the decoding, since it needs no change. What has no counterpart
 * becomes '_', so the conversions do not report failure; IsUtf8 is the separate test for validity.
 */
#include "platform/cp437.h"

#include <cstring>

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>

#include "util/words.h"

namespace vls::platform {
namespace {

// The glyph of every code page 437 byte, in UTF-8. The control range shows the PC's symbols,
// so that no byte of a name can reach the terminal as a control character.
constexpr std::array<const char*, 256> kGlyphs = {
    " ", "\xE2\x98\xBA", "\xE2\x98\xBB", "\xE2\x99\xA5", "\xE2\x99\xA6", "\xE2\x99\xA3", "\xE2\x99\xA0", "\xE2\x80\xA2",
    "\xE2\x97\x98", "\xE2\x97\x8B", "\xE2\x97\x99", "\xE2\x99\x82", "\xE2\x99\x80", "\xE2\x99\xAA", "\xE2\x99\xAB", "\xE2\x98\xBC",
    "\xE2\x96\xBA", "\xE2\x97\x84", "\xE2\x86\x95", "\xE2\x80\xBC", "\xC2\xB6", "\xC2\xA7", "\xE2\x96\xAC", "\xE2\x86\xA8",
    "\xE2\x86\x91", "\xE2\x86\x93", "\xE2\x86\x92", "\xE2\x86\x90", "\xE2\x88\x9F", "\xE2\x86\x94", "\xE2\x96\xB2", "\xE2\x96\xBC",
    " ", "!", "\x22", "#", "$", "%", "&", "'",
    "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7",
    "8", "9", ":", ";", "<", "=", ">", "\x3F",
    "@", "A", "B", "C", "D", "E", "F", "G",
    "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W",
    "X", "Y", "Z", "[", "\x5C", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g",
    "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w",
    "x", "y", "z", "{", "|", "}", "~", "\xE2\x8C\x82",
    "\xC3\x87", "\xC3\xBC", "\xC3\xA9", "\xC3\xA2", "\xC3\xA4", "\xC3\xA0", "\xC3\xA5", "\xC3\xA7",
    "\xC3\xAA", "\xC3\xAB", "\xC3\xA8", "\xC3\xAF", "\xC3\xAE", "\xC3\xAC", "\xC3\x84", "\xC3\x85",
    "\xC3\x89", "\xC3\xA6", "\xC3\x86", "\xC3\xB4", "\xC3\xB6", "\xC3\xB2", "\xC3\xBB", "\xC3\xB9",
    "\xC3\xBF", "\xC3\x96", "\xC3\x9C", "\xC2\xA2", "\xC2\xA3", "\xC2\xA5", "\xE2\x82\xA7", "\xC6\x92",
    "\xC3\xA1", "\xC3\xAD", "\xC3\xB3", "\xC3\xBA", "\xC3\xB1", "\xC3\x91", "\xC2\xAA", "\xC2\xBA",
    "\xC2\xBF", "\xE2\x8C\x90", "\xC2\xAC", "\xC2\xBD", "\xC2\xBC", "\xC2\xA1", "\xC2\xAB", "\xC2\xBB",
    "\xE2\x96\x91", "\xE2\x96\x92", "\xE2\x96\x93", "\xE2\x94\x82", "\xE2\x94\xA4", "\xE2\x95\xA1", "\xE2\x95\xA2", "\xE2\x95\x96",
    "\xE2\x95\x95", "\xE2\x95\xA3", "\xE2\x95\x91", "\xE2\x95\x97", "\xE2\x95\x9D", "\xE2\x95\x9C", "\xE2\x95\x9B", "\xE2\x94\x90",
    "\xE2\x94\x94", "\xE2\x94\xB4", "\xE2\x94\xAC", "\xE2\x94\x9C", "\xE2\x94\x80", "\xE2\x94\xBC", "\xE2\x95\x9E", "\xE2\x95\x9F",
    "\xE2\x95\x9A", "\xE2\x95\x94", "\xE2\x95\xA9", "\xE2\x95\xA6", "\xE2\x95\xA0", "\xE2\x95\x90", "\xE2\x95\xAC", "\xE2\x95\xA7",
    "\xE2\x95\xA8", "\xE2\x95\xA4", "\xE2\x95\xA5", "\xE2\x95\x99", "\xE2\x95\x98", "\xE2\x95\x92", "\xE2\x95\x93", "\xE2\x95\xAB",
    "\xE2\x95\xAA", "\xE2\x94\x98", "\xE2\x94\x8C", "\xE2\x96\x88", "\xE2\x96\x84", "\xE2\x96\x8C", "\xE2\x96\x90", "\xE2\x96\x80",
    "\xCE\xB1", "\xC3\x9F", "\xCE\x93", "\xCF\x80", "\xCE\xA3", "\xCF\x83", "\xC2\xB5", "\xCF\x84",
    "\xCE\xA6", "\xCE\x98", "\xCE\xA9", "\xCE\xB4", "\xE2\x88\x9E", "\xCF\x86", "\xCE\xB5", "\xE2\x88\xA9",
    "\xE2\x89\xA1", "\xC2\xB1", "\xE2\x89\xA5", "\xE2\x89\xA4", "\xE2\x8C\xA0", "\xE2\x8C\xA1", "\xC3\xB7", "\xE2\x89\x88",
    "\xC2\xB0", "\xE2\x88\x99", "\xC2\xB7", "\xE2\x88\x9A", "\xE2\x81\xBF", "\xC2\xB2", "\xE2\x96\xA0", "\xC2\xA0",
};

// Decodes one UTF-8 character at s[i]; returns the code point or -1 for an invalid sequence,
// and advances i past what it consumed.
long DecodeUtf8(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The high bits of the lead byte give the number of continuation bytes: 0xE2 >> 4 is 14, so two
  // follow. A stray continuation byte (0x80 to 0xBF) or a byte from 0xF8 up matches no case and
  // gives -1.
  int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
  if (extra < 0) {
    ++i;
    return -1;
  }
  // The mask keeps the payload bits of the lead byte, 5, 4 or 3 of them for 1, 2 or 3 extra bytes.
  // E2 98 BA starts as 2, grows to 0x98 and ends as 0x263A.
  long cp = extra == 0 ? c : c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    if (i + k >= s.size()) {
      // A broken sequence consumes its lead byte only, so the bytes after it are decoded on their
      // own: C3 followed by "A" gives one error and then the "A".
      ++i;
      return -1;
    }
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) {
      ++i;
      return -1;
    }
    cp = (cp << 6) | (d & 0x3F);
  }
  static constexpr long kMin[] = {0, 0x80, 0x800, 0x10000};
  // The sequence is complete here, so it is passed whole even when its value is rejected below:
  // the overlong C0 AF counts as one error, not two.
  i += extra + 1;
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  return cp;
}

const std::unordered_map<long, unsigned char>& ReverseTable() {
  // Built once, on first use, and not destroyed, so the returned reference stays good until the
  // process ends.
  static const auto* table = [] {
    auto* map = new std::unordered_map<long, unsigned char>;
    // The table starts at 0x80, so the symbols shown for control bytes have no way back: U+263A
    // does not turn into byte 0x01.
    for (int b = 0x80; b < 256; ++b) {
      std::string_view g = kGlyphs[b];
      size_t i = 0;
      long cp = DecodeUtf8(g, i);
      if (cp >= 0) map->emplace(cp, static_cast<unsigned char>(b));
    }
    return map;
  }();
  return *table;
}

}  // namespace

std::string_view Cp437Glyph(uint8_t byte) { return kGlyphs[byte]; }

bool IsPrintableAscii(std::string_view text) {
  const char* p = text.data();
  size_t n = text.size();
  if (n >= 8) {
    // Eight bytes at a time, the last eight overlapping the ones before.
    uint64_t v;
    for (size_t i = 0; i + 8 <= n; i += 8) {
      // memcpy is used because p + i need not be aligned for a 64-bit read.
      std::memcpy(&v, p + i, sizeof v);
      if (OutsidePrintable(v)) return false;
    }
    // With 13 bytes the loop tests 0 to 7 and this read tests 5 to 12, so no tail is left over.
    std::memcpy(&v, p + n - 8, sizeof v);
    return OutsidePrintable(v) == 0;
  }
  if (n >= 4) {
    // Two pieces of four that may overlap, each repeated to make a word.
    uint32_t first, last;
    std::memcpy(&first, p, 4);
    std::memcpy(&last, p + n - 4, 4);
    // For 4 to 7 bytes the two pieces cover everything: with 6, they are bytes 0 to 3 and 2 to 5.
    return OutsidePrintable(uint64_t{first} << 32 | last) == 0;
  }
  for (size_t i = 0; i < n; ++i) {
    // Bytes from 0x80 up fail whether char is signed (negative, below 0x20) or unsigned (above
    // 0x7F). Empty text runs no test and counts as printable.
    if (p[i] < 0x20 || p[i] >= 0x7F) return false;
  }
  return true;
}

std::string Utf8ToCp437(std::string_view utf8) {
  // Printable ASCII, most names, is the same in both.
  if (IsPrintableAscii(utf8)) return std::string(utf8);
  std::string out;
  // Each pass consumes at least one byte and appends exactly one, so the result never outgrows
  // this.
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    long cp = DecodeUtf8(utf8, i);
    if (cp >= 0x20 && cp < 0x7F) {
      out += static_cast<char>(cp);
      continue;
    }
    // Control characters, U+007F and the -1 of an invalid sequence are not looked up and end as
    // '_'. C3 A9 decodes to 0xE9, which the table maps to byte 0x82.
    auto it = cp >= 0x80 ? ReverseTable().find(cp) : ReverseTable().end();
    out += it != ReverseTable().end() ? static_cast<char>(it->second) : '_';
  }
  return out;
}

bool IsUtf8(std::string_view text) {
  if (IsPrintableAscii(text)) return true;
  for (size_t i = 0; i < text.size();) {
    if (DecodeUtf8(text, i) < 0) return false;
  }
  return true;
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) {
    auto byte = static_cast<uint8_t>(c);
    if (byte >= 0x80) {
      out += kGlyphs[byte];
    } else {
      // The glyphs of control bytes and 0x7F are not used here, because Utf8ToCp437 could not turn
      // them back into those bytes.
      out += byte >= 0x20 && byte < 0x7F ? c : '_';
    }
  }
  return out;
}

}  // namespace vls::platform
