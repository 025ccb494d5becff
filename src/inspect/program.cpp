#include "inspect/program.h"

#include <cstdint>
#include <vector>

#include "util/bytes.h"
#include "util/text.h"

namespace vls::inspect {
namespace {

// The first 60 bytes of a program, where the self-extractors and packers leave their marks:
//
//   offset  6 (COM)  "LHarc" or "SFX o"; version at 18 or 19
//   offset 28        "LZ91" (LZEXE 0.91); PKLite minor version at 28, flags at 29
//   offset 30        "PKLITE"
//   offset 36        "LHA's" (version at 46) or "LH's " (version at 45)
//   offset 38        "LHarc" (version at 50) or "SFX o" (version at 51)
//   offset 50        "PKWARE"
constexpr size_t kProgramStartSize = 60;
constexpr size_t kComLharcMark = 6;
constexpr size_t kComLharcVersion = 18;
constexpr size_t kComSfxVersion = 19;
constexpr size_t kLzexeMark = 28;
constexpr size_t kPkliteMinor = 28;
constexpr size_t kPkliteFlags = 29;
constexpr size_t kPkliteMark = 30;
constexpr size_t kLhaMark = 36;
constexpr size_t kLhaVersion = 46;
constexpr size_t kLhVersion = 45;
constexpr size_t kLharcMark = 38;
constexpr size_t kLharcVersion = 50;
constexpr size_t kLharcSfxVersion = 51;
constexpr size_t kPkwareMark = 50;
constexpr size_t kVersionLength = 4;

// An ARJ self-extracting module packed with LZEXE keeps its own marks at two fixed offsets:
// "ARJ" at 0 and "SFX" at 5 of a 13-byte block at 12658 (version at 9), or "ARJ" at 4603.
constexpr int64_t kArjSfxBlock = 12658;
constexpr size_t kArjSfxBlockSize = 13;
constexpr size_t kArjSfxMark = 5;
constexpr size_t kArjSfxVersion = 9;
constexpr int64_t kArjOldMark = 4603;

// EXE header, of which the first 14 bytes are used:
//
//    0      2            10             12             14
//   +------+---- ... ---+--------------+--------------+
//   | "MZ" |            | min extra    | max extra    |  (16-byte paragraphs)
//   +------+---- ... ---+--------------+--------------+
constexpr size_t kExeHeaderSize = 14;
constexpr size_t kExeMinExtra = 10;
constexpr size_t kExeMaxExtra = 12;

constexpr char kSelfExtracting[] = " self-extracting archive";

// `length` bytes at `offset`, or nothing when the file cannot deliver all of them.
std::vector<uint8_t> ReadExact(platform::File& file, int64_t offset, size_t length) {
  std::vector<uint8_t> bytes(length);
  if (file.ReadAt(offset, bytes.data(), length) != static_cast<int64_t>(length)) return {};
  return bytes;
}

bool MarkAt(const ByteView& bytes, size_t offset, const std::string& mark) {
  return bytes.Text(offset, mark.size()) == mark;
}

// "LHA ..." or "LH ..." when an LHA self-extractor's mark is there, else "".
std::string LhaText(const ByteView& start) {
  if (MarkAt(start, kLhaMark, "LHA's"))
    return "LHA " + start.Text(kLhaVersion, kVersionLength) + kSelfExtracting;
  if (MarkAt(start, kLhaMark, "LH's "))
    return "LH " + start.Text(kLhVersion, kVersionLength) + kSelfExtracting;
  return {};
}

// The LHarc self-extractor text for a mark at `mark`, whose version follows at `lharcVersion`
// (after "LHarc") or `sfxVersion` (after "SFX o"); "" without either mark.
std::string LharcText(const ByteView& start, size_t mark, size_t lharcVersion, size_t sfxVersion) {
  if (MarkAt(start, mark, "LHarc"))
    return "LHarc " + start.Text(lharcVersion, kVersionLength) + kSelfExtracting;
  if (MarkAt(start, mark, "SFX o"))
    return "LHarc " + start.Text(sfxVersion, kVersionLength) + kSelfExtracting;
  return {};
}

// "PKLite (tm) 1.12 compressed executable" and the like. The version part is cut to 17
// characters, so a minor version of 100 or more loses the blank before the kind.
std::string PkliteText(const ByteView& start) {
  uint8_t minor = start.U8(kPkliteMinor);
  uint8_t flags = start.U8(kPkliteFlags);
  std::string text =
      "PKLite (tm) " + DecimalText(flags & 7) + "." + WordNumberText(minor, 2, '0') + " ";
  text = text.substr(0, 17);
  return text + ((flags & 16) ? "extra-compressed EXE" : "compressed executable");
}

// An LZEXE-packed program may be an ARJ self-extractor; its marks sit beyond the first 60
// bytes. A read that falls short of either block keeps the LZEXE text.
std::string LzexeText(platform::File& file) {
  const std::string lzexe = "LZEXE 0.91 compressed executable";
  std::vector<uint8_t> block = ReadExact(file, kArjSfxBlock, kArjSfxBlockSize);
  if (block.empty()) return lzexe;
  ByteView sfx(block.data(), block.size());
  if (MarkAt(sfx, 0, "ARJ") && MarkAt(sfx, kArjSfxMark, "SFX"))
    return "ARJ " + sfx.Text(kArjSfxVersion, kVersionLength) + kSelfExtracting;
  std::vector<uint8_t> mark = ReadExact(file, kArjOldMark, 3);
  if (mark.empty()) return lzexe;
  ByteView old(mark.data(), mark.size());
  return MarkAt(old, 0, "ARJ") ? "ARJ self-extracting archive" : lzexe;
}

}  // namespace

std::string ExeKindComment(platform::File& file) {
  std::vector<uint8_t> bytes = ReadExact(file, 0, kProgramStartSize);
  if (bytes.empty()) return {};
  ByteView start(bytes.data(), bytes.size());
  std::string lharc = LharcText(start, kLharcMark, kLharcVersion, kLharcSfxVersion);
  if (!lharc.empty()) return lharc;
  if (MarkAt(start, kPkwareMark, "PKWARE")) return "PKZip self-extracting archive";
  if (MarkAt(start, kPkliteMark, "PKLITE")) return PkliteText(start);
  if (MarkAt(start, kLzexeMark, "LZ91")) return LzexeText(file);
  return LhaText(start);
}

std::string ComKindComment(platform::File& file) {
  std::vector<uint8_t> bytes = ReadExact(file, 0, kProgramStartSize);
  if (bytes.empty()) return {};
  ByteView start(bytes.data(), bytes.size());
  return LharcText(start, kComLharcMark, kComLharcVersion, kComSfxVersion);
}

std::string ExeMemoryComment(platform::File& file) {
  std::vector<uint8_t> bytes = ReadExact(file, 0, kExeHeaderSize);
  if (bytes.empty()) return {};
  ByteView header(bytes.data(), bytes.size());
  if (!MarkAt(header, 0, "MZ")) return "Nonstandard EXE header format";
  // Sizes are 64 bits here so that a program file beyond 4 GB cannot wrap the sums.
  int64_t length = file.Size();
  int64_t required = (int64_t{header.U16(kExeMinExtra)} * 16 + length + 1023) / 1024;
  int64_t desired = (int64_t{header.U16(kExeMaxExtra)} * 16 + length + 1023) / 1024;
  std::string text = DecimalText(required) + "K required";
  if (required < desired) text += ", " + DecimalText(desired) + "K desired";
  return text;
}

}  // namespace vls::inspect
