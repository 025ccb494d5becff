#include "present/packed_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vls {
namespace {

std::string Page(const std::vector<uint8_t>& block, int page, bool* complete = nullptr) {
  std::string out;
  bool done = ForEachPageByte(PackedText{block.data(), block.size()}, page,
                              [&](uint8_t c) { out += static_cast<char>(c); });
  if (complete) *complete = done;
  return out;
}

// Eighteen literals fill the ring up to its end; a reference from position 4090 then runs
// past the end into position 0 and on into the bytes it has just written; a second one copies
// the blanks the ring starts with.
const std::vector<uint8_t> kWrapping = {
    0xFF, 'A',  'B',  'C',  'D',  'E', 'F', 'G', 'H',  // eight literals
    0xFF, 'I',  'J',  'K',  'L',  'M', 'N', 'O', 'P',  // eight more
    0x6B,                                              // literal, literal, reference, literal, ...
    'Q',  'R',  0xFA, 0xF7, 0x1A,                      // 4090 for 10, the page end
    0x64, 0x02, 'z',  0x1A,                            // 100 for 5, a literal, the page end
};

TEST(PackedTextTest, ReferencesWrapTheRing) {
  EXPECT_EQ(Page(kWrapping, 1), "ABCDEFGHIJKLMNOPQRMNOPQRMNOP");
  EXPECT_EQ(Page(kWrapping, 2), "     z");
}

TEST(PackedTextTest, ABlockCutShortEndsThePage) {
  bool complete = true;
  std::vector<uint8_t> cut(kWrapping.begin(), kWrapping.begin() + 21);  // half a reference
  EXPECT_EQ(Page(cut, 1, &complete), "ABCDEFGHIJKLMNOPQR");
  EXPECT_FALSE(complete);
  EXPECT_EQ(Page(kWrapping, 3, &complete), "");
  EXPECT_FALSE(complete);
  EXPECT_EQ(Page({}, 1, &complete), "");
  EXPECT_FALSE(complete);
}

TEST(PackedTextTest, LinesAndThePrintedPage) {
  // One page of three lines, the last empty, as literals.
  std::vector<uint8_t> block = {0xFF, 'a', '\r', '\n', 'b', '\r', '\n', 0x1A, 'x', 0x01, 0x1A};
  std::vector<std::string> lines;
  ForEachPageLine(PackedText{block.data(), block.size()}, 1,
                  [&](const std::string& line) { lines.push_back(line); });
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", ""}));
  platform::Console::Options options;
  options.fd = -1;
  platform::Console console(options);
  PrintPackedPage(console, PackedText{block.data(), block.size()}, 1);
  console.Flush();
  EXPECT_EQ(console.captured(), "a\nb\n");
}

}  // namespace
}  // namespace vls
