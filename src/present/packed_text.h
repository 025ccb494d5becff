#pragma once
// Texts kept packed in the program: the help pages and the information pages. A packed text
// is an LZSS block (a ring of 4096 bytes that starts as blanks, matches of 3 to 18 bytes) that
// unpacks into pages, each ended by the byte 0x1A, whose lines end in CR LF; the last line of a
// page has no CR LF. The block has no index: a page is found by unpacking from the start.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/terminal/console.h"

namespace vls {

struct PackedText {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
};

// The format's constants, shared with the packer.
constexpr uint8_t kPageEnd = 0x1A;
constexpr int kRingSize = 4096;
constexpr int kLongestMatch = 18;
constexpr int kMatchThreshold = 2;  // matches longer than this are worth a reference

// Unpacks a block from its start, one byte at a time.
class LzssReader {
 public:
  explicit LzssReader(const PackedText& text);
  // The next byte, or -1 when the block is used up (also in the middle of a reference).
  int Next();

 private:
  int NextInput();

  PackedText text_;
  size_t in_ = 0;
  unsigned flags_ = 0;
  std::array<uint8_t, kRingSize> ring_{};
  int writeAt_ = kRingSize - kLongestMatch;
  int copyFrom_ = 0;
  int copyLeft_ = 0;
};

// Hands every byte of page `page` (counted from 1), its end mark left out, to `byte`. False
// when the block ends before the page does.
bool ForEachPageByte(const PackedText& text, int page, const std::function<void(uint8_t)>& byte);
// Hands every line of the page, without its line end, to `line`; the last line too, even when
// it is empty.
void ForEachPageLine(const PackedText& text, int page,
                     const std::function<void(const std::string&)>& line);
// Writes the page as it stands, its CR LF pairs as the console's line ends.
void PrintPackedPage(platform::Console& console, const PackedText& text, int page);

// The texts built into the program (packed when it is built).
extern const PackedText kHelpText;  // ten pages: the nine help pages and the hidden one
extern const PackedText kInfoText;  // two pages: the information page and the order form

}  // namespace vls
