/*
 * Checks the texts for self-extractors, packed programs and EXE memory needs on programs made in
 * memory. Program writes marks into zero bytes at the offsets the checks look at, and tables of
 * KindCase pair each such program with its text. Sizes are chosen at the limits, so that one byte
 * less makes a read fall short and changes the result.
 */
#include "inspect/program.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/content/fixture_file.h"

namespace vls::inspect {
namespace {

using platform::MemoryFile;
using namespace std::string_literals;

// The bytes are a std::string so that a mark can hold zero bytes.
struct Mark {
  size_t offset;
  std::string bytes;
};

// A program of `size` zero bytes with each mark written at its offset, as the self-extractors
// and packers leave them.
std::vector<uint8_t> Program(size_t size, const std::vector<Mark>& marks) {
  std::vector<uint8_t> bytes(size, 0);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  // Marks go in after "MZ", so one at offset 0 replaces it. Each must end within `size`, since
  // memcpy does not check.
  for (const Mark& m : marks) std::memcpy(bytes.data() + m.offset, m.bytes.data(), m.bytes.size());
  return bytes;
}

// `expected` only points at its text, so a string whose c_str() is used must outlive the table.
struct KindCase {
  const char* what;
  std::vector<uint8_t> program;
  const char* expected;
};

// PKLite's byte at 28 is the minor version and the low three bits at 29 the major: 0x0C, 0x01 give
// 1.12. In 0x11 the bit of value 16 is set as well, which selects the extra-compressed text.
TEST(ProgramTest, ExeKinds) {
  const std::string lzexe = "LZEXE 0.91 compressed executable";
  KindCase cases[] = {
      {"LHA", Program(60, {{36, "LHA's"}, {46, "2.13"}}), "LHA 2.13 self-extracting archive"},
      {"LH", Program(60, {{36, "LH's "}, {45, "1.00"}}), "LH 1.00 self-extracting archive"},
      {"LHarc", Program(60, {{38, "LHarc"}, {50, "1.13"}}), "LHarc 1.13 self-extracting archive"},
      {"LHarc SFX", Program(60, {{38, "SFX o"}, {51, "2.00"}}),
       "LHarc 2.00 self-extracting archive"},
      {"PKZip", Program(60, {{50, "PKWARE"}}), "PKZip self-extracting archive"},
      {"PKLite", Program(60, {{28, "\x0C\x01"}, {30, "PKLITE"}}),
       "PKLite (tm) 1.12 compressed executable"},
      {"PKLite extra", Program(60, {{28, "\x03\x11"}, {30, "PKLITE"}}),
       "PKLite (tm) 1.03 extra-compressed EXE"},
      // The 17-character cut takes the blank after a three-digit minor version.
      {"PKLite minor 100", Program(60, {{28, "\x64\x01"}, {30, "PKLITE"}}),
       "PKLite (tm) 1.100compressed executable"},
      {"LZEXE", Program(60, {{28, "LZ91"}}), lzexe.c_str()},
      // A later mark replaces the text of an LHA mark; PKWARE is looked at before PKLITE.
      {"LHA then PKZip", Program(60, {{36, "LHA's"}, {50, "PKWARE"}}),
       "PKZip self-extracting archive"},
      {"PKZip before PKLite", Program(60, {{30, "PKLITE"}, {50, "PKWARE"}}),
       "PKZip self-extracting archive"},
      {"plain", Program(60, {}), ""},
      {"59 bytes", Program(59, {{50, "PKWARE"}}), ""},
  };
  for (KindCase& c : cases) {
    MemoryFile file(c.program);
    EXPECT_EQ(ExeKindComment(file), c.expected) << c.what;
  }
}

// 12671 is 12658 + 13, the smallest size that holds the whole SFX block. Its "SFX" belongs at
// 12658 + 5 = 12663 and its version at 12658 + 9 = 12667.
TEST(ProgramTest, ArjProbeOfLzexePrograms) {
  const std::string lzexe = "LZEXE 0.91 compressed executable";
  KindCase cases[] = {
      {"ARJ SFX block",
       Program(12671, {{28, "LZ91"}, {12658, "ARJ"}, {12663, "SFX"}, {12667, "2.41"}}),
       "ARJ 2.41 self-extracting archive"},
      {"old ARJ mark", Program(12671, {{28, "LZ91"}, {4603, "ARJ"}}),
       "ARJ self-extracting archive"},
      // The 13 bytes at 12658 are not all there, so the mark at 4603 is not looked at.
      {"short before block", Program(12670, {{28, "LZ91"}, {4603, "ARJ"}}), lzexe.c_str()},
      {"SFX mark missing", Program(12671, {{28, "LZ91"}, {12658, "ARJ"}}), lzexe.c_str()},
      {"neither", Program(20000, {{28, "LZ91"}}), lzexe.c_str()},
  };
  for (KindCase& c : cases) {
    MemoryFile file(c.program);
    EXPECT_EQ(ExeKindComment(file), c.expected) << c.what;
  }
}

// A .COM file is looked at only at offset 6, so marks at the .EXE offsets give no text.
TEST(ProgramTest, ComKinds) {
  KindCase cases[] = {
      {"LHarc", Program(60, {{6, "LHarc"}, {18, "1.13"}}), "LHarc 1.13 self-extracting archive"},
      {"SFX", Program(60, {{6, "SFX o"}, {19, "2.05"}}), "LHarc 2.05 self-extracting archive"},
      {"EXE mark only", Program(60, {{38, "LHarc"}, {50, "PKWARE"}}), ""},
      {"59 bytes", Program(59, {{6, "LHarc"}}), ""},
  };
  for (KindCase& c : cases) {
    MemoryFile file(c.program);
    EXPECT_EQ(ComKindComment(file), c.expected) << c.what;
  }
}

TEST(ProgramTest, ExeMemory) {
  // Sums round up to whole K: 256 * 16 + 40000 + 1023 = 45119, and 45119 / 1024 gives 44. The
  // desired part appears only when it is larger than the required one. The s suffix keeps the zero
  // bytes, at which a plain literal would end.
  KindCase cases[] = {
      // 40000 bytes, 256 paragraphs at least, 65535 at most.
      {"min and max", Program(40000, {{10, "\x00\x01\xFF\xFF"s}}), "44K required, 1064K desired"},
      {"min equals max", Program(40000, {{10, "\x00\x01\x00\x01"s}}), "44K required"},
      {"max below min", Program(1024, {{10, "\x40\x00\x00\x00"s}}), "2K required"},
      {"exactly 14 bytes", Program(14, {}), "1K required"},
      {"13 bytes", Program(13, {}), ""},
  };
  for (KindCase& c : cases) {
    MemoryFile file(c.program);
    EXPECT_EQ(ExeMemoryComment(file), c.expected) << c.what;
  }
  std::vector<uint8_t> zm = Program(100, {{0, "ZM"}});
  MemoryFile file(zm);
  EXPECT_EQ(ExeMemoryComment(file), "Nonstandard EXE header format");
}

// The length in the sums is the directory's size, not what the file reads.
TEST(ProgramTest, ExeMemoryUsesTheFileLength) {
  // 5 * 2^32 bytes are 20971520K; kept in 32 bits, that length would be 0.
  testing::ShortReadFile file(Program(14, {}), int64_t{5} << 32);
  EXPECT_EQ(ExeMemoryComment(file), "20971520K required");
}

}  // namespace
}  // namespace vls::inspect
