#include "inspect/picture.h"

#include <cstdint>
#include <vector>

#include "util/bytes.h"
#include "util/text.h"

namespace vls::inspect {
namespace {

// GIF logical screen descriptor, the first 13 bytes of the file:
//
//    0     3     6       8        10      11       12
//   +-----+-----+-------+--------+-------+--------+--------+
//   | GIF | ver | width | height | flags | bgcol  | aspect |
//   +-----+-----+-------+--------+-------+--------+--------+
//                                  bits 0-2: colour table size code s (2^(s+1) colours)
constexpr size_t kGifHeaderSize = 13;
constexpr size_t kGifVersion = 3;
constexpr size_t kGifWidth = 6;
constexpr size_t kGifHeight = 8;
constexpr size_t kGifFlags = 10;
constexpr size_t kGifAspect = 12;

// PCX header, of which the first 68 bytes are used:
//
//    0     1     2     3     4      6      8      10          65
//   +-----+-----+-----+-----+------+------+------+------+ ... +--------+
//   | mfr | ver | enc | bpp | Xmin | Ymin | Xmax | Ymax |     | planes |
//   +-----+-----+-----+-----+------+------+------+------+ ... +--------+
//   mfr 10 is ZSoft; enc 1 is run-length encoded.
constexpr size_t kPcxHeaderSize = 68;
constexpr size_t kPcxManufacturer = 0;
constexpr size_t kPcxVersion = 1;
constexpr size_t kPcxEncoding = 2;
constexpr size_t kPcxBitsPerPixel = 3;
constexpr size_t kPcxXmin = 4;
constexpr size_t kPcxYmin = 6;
constexpr size_t kPcxXmax = 8;
constexpr size_t kPcxYmax = 10;
constexpr size_t kPcxPlanes = 65;
constexpr uint8_t kZSoft = 10;
constexpr size_t kPcxTextLimit = 40;

// The first `length` bytes of the file, or nothing when it cannot deliver all of them.
std::vector<uint8_t> ReadHead(platform::File& file, size_t length) {
  std::vector<uint8_t> bytes(length);
  if (file.ReadAt(0, bytes.data(), length) != static_cast<int64_t>(length)) return {};
  return bytes;
}

// The aspect ratio (a + 15) / 64 as "R.RR" in a field of five, rounded half up. The value is
// worked in hundredths with integers so that ties such as 0.625 always round the same way.
std::string AspectText(uint8_t aspect) {
  unsigned hundredths = ((aspect + 15u) * 100u + 32u) / 64u;
  std::string text = DecimalText(hundredths / 100) + "." + ZeroPad(hundredths % 100, 2, '0');
  return PadText(text, 5, false);
}

// 2 to the power `bits`, kept in 32 bits as the colour count always was: an exponent of 32 or
// more, which no real picture has, leaves 0.
uint32_t ColourCount(unsigned bits) { return bits < 32 ? uint32_t{1} << bits : 0; }

}  // namespace

std::string GifComment(platform::File& file) {
  std::vector<uint8_t> bytes = ReadHead(file, kGifHeaderSize);
  ByteView head(bytes.data(), bytes.size());
  if (head.Text(0, 3) != "GIF") return {};
  std::string text = DecimalText(head.U16(kGifWidth)) + "x" + DecimalText(head.U16(kGifHeight)) +
                     " " + DecimalText(ColourCount((head.U8(kGifFlags) & 7u) + 1)) +
                     " colors, GIF v" + head.Text(kGifVersion, 3);
  uint8_t aspect = head.U8(kGifAspect);
  if (aspect != 0) text += ", aspect ratio " + AspectText(aspect);
  return text;
}

std::string PcxComment(platform::File& file) {
  std::vector<uint8_t> bytes = ReadHead(file, kPcxHeaderSize);
  ByteView head(bytes.data(), bytes.size());
  if (head.size() != kPcxHeaderSize) return {};
  uint16_t width = static_cast<uint16_t>(head.U16(kPcxXmax) - head.U16(kPcxXmin) + 1);
  uint16_t height = static_cast<uint16_t>(head.U16(kPcxYmax) - head.U16(kPcxYmin) + 1);
  unsigned bits = unsigned{head.U8(kPcxBitsPerPixel)} * head.U8(kPcxPlanes);
  std::string text = DecimalText(width) + "x" + DecimalText(height) + " " +
                     DecimalText(ColourCount(bits)) + " colors,";
  if (head.U8(kPcxManufacturer) == kZSoft) text += " ZSoft";
  text += " v" + DecimalText(head.U8(kPcxVersion));
  text += head.U8(kPcxEncoding) == 1 ? " (encoded)" : " (unencoded)";
  return text.substr(0, kPcxTextLimit);
}

}  // namespace vls::inspect
