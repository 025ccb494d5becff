/*
 * Checks the exact texts that GifComment and PcxComment make from picture headers held in memory.
 * Real pictures come from fixture files, and their sizes are compared with ImageMagick's own
 * reading where identify is installed. Headers built byte by byte then reach the field values,
 * roundings and short lengths that the fixtures do not cover.
 */
#include "inspect/picture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/content/fixture_file.h"

namespace vls::inspect {
namespace {

using platform::MemoryFile;
using testing::ContentFixtureBytes;

// Both fixture tests walk one table of these, so a new entry is also measured with identify.
struct FixtureCase {
  const char* file;
  std::string (*check)(platform::File&);
  const char* expected;
};

// Pictures written by ImageMagick (see make_pictures.sh).
const FixtureCase kFixtures[] = {
    {"gif87a_320x200.gif", GifComment, "320x200 256 colors, GIF v87a"},
    {"gif89a_37x21.gif", GifComment, "37x21 2 colors, GIF v89a"},
    {"gif89a_aspect49.gif", GifComment, "37x21 2 colors, GIF v89a, aspect ratio  1.00"},
    {"pcx_palette_64x32.pcx", PcxComment, "64x32 256 colors, ZSoft v5 (encoded)"},
    // 41 characters before the cut to 40.
    {"pcx_truecolor_50x30.pcx", PcxComment, "50x30 16777216 colors, ZSoft v5 (encoded"},
    {"pcx_unencoded_20x10.pcx", PcxComment, "20x10 16777216 colors, ZSoft v5 (unencod"},
};

TEST(PictureTest, DescribesImageMagickFixtures) {
  for (const FixtureCase& c : kFixtures) {
    std::vector<uint8_t> bytes = ContentFixtureBytes(c.file);
    // Both functions give "" for a file without bytes, so an empty fixture stops the test here
    // under its own name.
    ASSERT_FALSE(bytes.empty()) << c.file;
    MemoryFile file(bytes);
    EXPECT_EQ(c.check(file), c.expected) << c.file;
  }
}

// The size in the text must be the one ImageMagick itself reads from the file.
TEST(PictureTest, SizesAgreeWithIdentify) {
  // The shell returns nonzero when identify is not on the path.
  if (std::system("command -v identify >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ImageMagick's identify is not installed";
  for (const FixtureCase& c : kFixtures) {
    std::string command =
        "identify -format '%wx%h' '" + testing::ContentFixturePath(c.file) + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[64] = {};
    size_t n = fread(line, 1, sizeof line - 1, pipe);
    pclose(pipe);
    std::string size(line, n);
    MemoryFile file(ContentFixtureBytes(c.file));
    // The blank after the size is compared as well, so 50x3 cannot pass for 50x30. Empty output
    // from identify fails too, because the text begins with a digit.
    EXPECT_EQ(c.check(file).substr(0, size.size() + 1), size + " ") << c.file;
  }
}

// Builds the 13 bytes GifComment reads, with words low byte first: a width of 640 is 0x0280,
// stored as 0x80, 0x02.
std::vector<uint8_t> GifHeader(uint16_t width, uint16_t height, uint8_t flags, uint8_t aspect) {
  return {'G',
          'I',
          'F',
          '8',
          '9',
          'a',
          uint8_t(width),
          uint8_t(width >> 8),
          uint8_t(height),
          uint8_t(height >> 8),
          flags,
          0,
          aspect};
}

// Flags 0xF3 have 3 in their low three bits, which gives 2^(3+1) = 16 colours. Aspect 255 gives
// (270 * 100 + 32) / 64 = 422 hundredths, so 4.22, while aspect 0 leaves the ratio out.
TEST(PictureTest, GifFieldsAndAspectRatio) {
  struct Case {
    std::vector<uint8_t> header;
    const char* expected;
  } cases[] = {
      {GifHeader(640, 480, 0xF3, 49), "640x480 16 colors, GIF v89a, aspect ratio  1.00"},
      {GifHeader(65535, 1, 0x07, 0), "65535x1 256 colors, GIF v89a"},
      // (25 + 15) / 64 is exactly 0.625: rounded half up.
      {GifHeader(1, 1, 0, 25), "1x1 2 colors, GIF v89a, aspect ratio  0.63"},
      {GifHeader(1, 1, 0, 255), "1x1 2 colors, GIF v89a, aspect ratio  4.22"},
      {GifHeader(1, 1, 0, 1), "1x1 2 colors, GIF v89a, aspect ratio  0.25"},
  };
  for (const Case& c : cases) {
    MemoryFile file(c.header);
    EXPECT_EQ(GifComment(file), c.expected);
  }
}

TEST(PictureTest, GifWithoutSignatureOrShortHasNoText) {
  std::vector<uint8_t> header = GifHeader(320, 200, 0xF7, 0);
  // One byte short of the header.
  MemoryFile shortFile(header.data(), 12);
  EXPECT_EQ(GifComment(shortFile), "");
  header[0] = 'g';
  MemoryFile lowerCase(header);
  EXPECT_EQ(GifComment(lowerCase), "");
  MemoryFile empty(std::vector<uint8_t>{});
  EXPECT_EQ(GifComment(empty), "");
}

// The defaults describe a 640x480 picture in 256 colours; the maxima are inclusive, so 639 - 0 + 1
// = 640. Cases name the fields they change in the order declared here, as designated initialisers
// require.
struct PcxFields {
  uint8_t manufacturer = 10, version = 5, encoding = 1, bits = 8;
  uint16_t xmin = 0, ymin = 0, xmax = 639, ymax = 479;
  uint8_t planes = 1;
};

std::vector<uint8_t> PcxHeader(const PcxFields& f) {
  std::vector<uint8_t> h(128, 0);
  h[0] = f.manufacturer;
  h[1] = f.version;
  h[2] = f.encoding;
  h[3] = f.bits;
  uint16_t words[] = {f.xmin, f.ymin, f.xmax, f.ymax};
  for (int i = 0; i < 4; ++i) {
    h[4 + 2 * i] = uint8_t(words[i]);
    h[5 + 2 * i] = uint8_t(words[i] >> 8);
  }
  h[65] = f.planes;
  return h;
}

// With xmax 8 and xmin 10 the width is 8 - 10 + 1 = -1, which is 65535 in 16 bits. Bits times
// planes is the exponent of the colour count: 1 * 4 gives 16 colours, and 0 planes give 1.
TEST(PictureTest, PcxFields) {
  struct Case {
    PcxFields fields;
    const char* expected;
  } cases[] = {
      {{.bits = 1, .planes = 4}, "640x480 16 colors, ZSoft v5 (encoded)"},
      {{.manufacturer = 0, .version = 3, .encoding = 0, .bits = 1},
       "640x480 2 colors, v3 (unencoded)"},
      // Any encoding byte other than 1 is unencoded.
      {{.encoding = 2, .bits = 1}, "640x480 2 colors, ZSoft v5 (unencoded)"},
      // A maximum below the minimum wraps to nearly 65536.
      {{.xmin = 10, .ymin = 5, .xmax = 8, .ymax = 5, .planes = 0},
       "65535x1 1 colors, ZSoft v5 (encoded)"},
      // No picture has 32 bits per pixel in planes; the 32-bit colour count is then 0.
      {{.bits = 8, .planes = 4}, "640x480 0 colors, ZSoft v5 (encoded)"},
      {{.bits = 255, .planes = 255}, "640x480 0 colors, ZSoft v5 (encoded)"},
  };
  for (const Case& c : cases) {
    MemoryFile file(PcxHeader(c.fields));
    EXPECT_EQ(PcxComment(file), c.expected);
  }
}

TEST(PictureTest, PcxNeedsAllSixtyEightBytes) {
  std::vector<uint8_t> header = PcxHeader({});
  MemoryFile exact(header.data(), 68);
  EXPECT_EQ(PcxComment(exact), "640x480 256 colors, ZSoft v5 (encoded)");
  MemoryFile shortFile(header.data(), 67);
  EXPECT_EQ(PcxComment(shortFile), "");
}

}  // namespace
}  // namespace vls::inspect
