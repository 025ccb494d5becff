#pragma once
// What every archive reader shares: its status values, the member record it hands on, the pass
// it runs in (counting for the summary, or listing member lines), and the reading loop that
// decides which member is the last one.
#include <cstdint>
#include <string>

#include "inspect/archive_input.h"
#include "inspect/member_sink.h"

namespace vls::inspect {

// How a reader's walk through its archive ended.
enum class ReaderStatus {
  ok = 0,
  cannotOpen = 1,
  damaged = 2,           // short read, bad signature or a field out of range
  endOfArchive = 3,      // the format's own end mark or the end of its directory
  tooDeep = 4,           // ARC family: more nested subdirectories than the reader follows
  centralDirectory = 5,  // ZIP: the scan of local headers reached the central directory
};

// One header as a reader found it.
struct MemberRecord {
  std::string name;
  // The name as the archive stores it, its path included, in code page 437, where the format
  // keeps more than `name` shows; empty otherwise.
  std::string stored;
  int64_t size = 0;
  uint32_t time = 0;     // DOS packed: date in the high 16 bits, time in the low 16
  bool isMember = true;  // false for records that are walked over but not listed
};

// The member count and byte total of the latest counting pass.
struct ArchiveTally {
  int64_t memberCount = 0;
  int64_t memberBytes = 0;
  // Lines of the listing pass that stand for no member (the ZIP reader's "ZipError.!!!"): not
  // counted, but they tell that the listing pass has something to show.
  int64_t otherLines = 0;
  // Counts one member of `size` bytes; the total stops at the largest value rather than wrap.
  void Add(int64_t size);
};

// One run of a reader over one open archive: where it reads, and where its members go.
class ArchivePass {
 public:
  ArchivePass(ArchiveInput& input, bool countMode, char letter, MemberSink& sink,
              ArchiveTally& tally)
      : input_(input), countMode_(countMode), letter_(letter), sink_(sink), tally_(tally) {}

  // The archive being read.
  ArchiveInput& input() { return input_; }
  // True in the counting pass, false in the listing pass.
  bool countMode() const { return countMode_; }
  // Counts the member in the counting pass, or hands it to the sink as a member line.
  void Emit(const MemberRecord& member, bool isLast);
  // A line in the form of a member that stands for none: written in the listing pass, noted
  // but not counted in the counting pass.
  void EmitUncounted(const MemberRecord& line, bool isLast);
  // A message line of its own, in both passes.
  void Message(const std::string& line) { sink_.Message(line); }

 private:
  ArchiveInput& input_;
  bool countMode_;
  char letter_;
  MemberSink& sink_;
  ArchiveTally& tally_;
};

// A reader's header walk: each call reads the record at the reader's position and moves on.
class HeaderWalker {
 public:
  virtual ~HeaderWalker() = default;
  // Reads the next record into `out`; true when one was read and the archive goes on.
  virtual bool ReadHeader(MemberRecord& out) = 0;
};

// Reads header after header and emits each member once the read after it is known, so that a
// member is last exactly when the read that follows it fails.
void RunReadingLoop(ArchivePass& pass, HeaderWalker& walker);

// The name a member is shown by when its format stores paths: everything up to the last "\"
// or ":" dropped, at most 8 characters before the first "." and at most 4 from it on.
std::string ShortMemberName(const std::string& storedName);

// The bytes of `field` up to its first 0 byte (all of them when there is none).
std::string ZeroEndedText(const std::string& field);

}  // namespace vls::inspect
