#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "lzss_pack.h"
#include "present/packed_text.h"
#include "text_pages.h"

namespace vls::tools {
namespace {

std::vector<uint8_t> Unpack(const std::vector<uint8_t>& packed) {
  LzssReader reader(PackedText{packed.data(), packed.size()});
  std::vector<uint8_t> out;
  for (int c = reader.Next(); c >= 0; c = reader.Next()) out.push_back(static_cast<uint8_t>(c));
  return out;
}

std::string Texts() { return VLS_TEXTS_DIR; }

std::vector<std::string> HelpFiles() {
  std::vector<std::string> files;
  for (int page = 1; page <= 10; ++page) {
    files.push_back(Texts() + "/help" + (page < 10 ? "0" : "") + std::to_string(page) + ".txt");
  }
  return files;
}

std::vector<uint8_t> Pages(const std::vector<std::string>& files, PageLimits limits = {}) {
  std::vector<uint8_t> pages;
  std::string error;
  EXPECT_TRUE(PagesFromFiles(files, limits, pages, error)) << error;
  return pages;
}

// The unpacked text ends where its last page does: the packer's last flag byte may announce
// items that never come.
std::vector<uint8_t> UpToLastPageEnd(std::vector<uint8_t> bytes) {
  while (!bytes.empty() && bytes.back() != 0x1A) bytes.pop_back();
  return bytes;
}

TEST(PackTextsTest, EveryPageComesBackFromThePackerAndFromTheProgram) {
  std::vector<uint8_t> help = Pages(HelpFiles(), {20, 77});
  std::vector<uint8_t> info = Pages({Texts() + "/info.txt", Texts() + "/order.txt"});
  EXPECT_EQ(Unpack(PackLzss(help)), help);
  EXPECT_EQ(Unpack(PackLzss(info)), info);
  // The texts built into the program are these files, page for page.
  for (auto [text, pages, count] :
       {std::tuple{kHelpText, help, 10}, std::tuple{kInfoText, info, 2}}) {
    std::vector<uint8_t> all;
    for (int page = 1; page <= count; ++page) {
      EXPECT_TRUE(ForEachPageByte(text, page, [&](uint8_t c) { all.push_back(c); }));
      all.push_back(0x1A);
    }
    EXPECT_EQ(all, pages);
    EXPECT_LT(text.size, pages.size());
  }
}

TEST(PackTextsTest, RoundTripsAcrossTheWholeRing) {
  std::mt19937 random(7);
  std::vector<std::vector<uint8_t>> cases = {
      {}, {' '}, {'a', 'b'}, std::vector<uint8_t>(5000, ' ')};
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<uint8_t>(i));
  cases.push_back(bytes);
  // Repeats at distances around the ring's size, so that matches reach the window's far edge
  // and the ring wraps many times.
  std::vector<uint8_t> far;
  for (int i = 0; i < 30000; ++i) {
    far.push_back(i >= 4078 && i % 3 ? far[i - 4078] : static_cast<uint8_t>(random() % 7));
  }
  cases.push_back(far);
  std::vector<uint8_t> noise(20000);
  for (auto& c : noise) c = static_cast<uint8_t>(random());
  cases.push_back(noise);
  for (const auto& plain : cases) {
    std::vector<uint8_t> back = Unpack(PackLzss(plain));
    ASSERT_GE(back.size(), plain.size());
    // Whatever follows the text comes from a last flag byte's unused items.
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + plain.size()), plain);
    EXPECT_LE(back.size(), plain.size() + 7 * 18);
  }
  std::vector<uint8_t> paged = {'x', 0x1A, 'y', 0x1A};
  EXPECT_EQ(UpToLastPageEnd(Unpack(PackLzss(paged))), paged);
}

TEST(PackTextsTest, PagesKeepTheScreenLimits) {
  struct Case {
    std::string text;
    bool ok;
    std::string page;
  };
  std::string wide(77, 'x');
  const Case cases[] = {
      {"one\ntwo\n", true, "one\r\ntwo"},
      {"one\n\n", true, "one\r\n"},
      {"caf\u00e9 \u2550\u263a", true, "caf\x82 \xCD\x01"},
      {"^Ecolour^F escapes take no room " + wide.substr(0, 45), true, ""},
      {wide, true, wide},
      {wide + "x", false, ""},
      {"tab\there", false, ""},
      {"\u4e2d", false, ""},
      {std::string(20, '\n'), true, std::string(19 * 2, ' ')},
      {std::string(21, '\n'), false, ""},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> page;
    std::string error;
    EXPECT_EQ(PageFromText(c.text, {20, 77}, page, error), c.ok) << c.text << ": " << error;
    if (c.ok && !c.page.empty() && c.page[0] != ' ') {
      EXPECT_EQ(std::string(page.begin(), page.end()), c.page);
    }
  }
  EXPECT_EQ(VisibleLength("^Ba^fb^Gc^"), 6);  // ^G is no escape, nor a caret at the end
}

}  // namespace
}  // namespace vls::tools
