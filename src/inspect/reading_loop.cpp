/*
 * Runs a walker one record ahead of its output, so that each member reaches the pass together with
 * whether another record follows. The pass then either adds the size to the tally or sends a line
 * to the sink, depending on its mode. The name helpers shorten stored names.
 */
#include "inspect/reading_loop.h"

#include <limits>
#include <utility>

#include "util/text.h"

namespace vls::inspect {

namespace {
// The member line writer keeps this many characters of a name.
constexpr size_t kMaxMemberName = 79;
constexpr size_t kMaxNamePart = 8;
constexpr size_t kMaxExtension = 4;
}  // namespace

void ArchiveTally::Add(int64_t size) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  ++memberCount;
  if (size < 0) size = 0;
  // Tests against the room left, because adding first could overflow: at kMax - 5, a size of 10
  // gives kMax.
  memberBytes = size > kMax - memberBytes ? kMax : memberBytes + size;
}

void ArchivePass::Emit(const MemberRecord& member, bool isLast) {
  if (countMode_) {
    tally_.Add(member.size);
    return;
  }
  sink_.Member(member.name.substr(0, kMaxMemberName), member.size, member.time, letter_, isLast,
               member.stored);
}

void ArchivePass::EmitUncounted(const MemberRecord& line, bool isLast) {
  if (countMode_) {
    ++tally_.otherLines;
    return;
  }
  sink_.Member(line.name.substr(0, kMaxMemberName), line.size, line.time, letter_, isLast, {});
}

void RunReadingLoop(ArchivePass& pass, HeaderWalker& walker) {
  MemberRecord current;
  MemberRecord kept;
  bool more = walker.ReadHeader(current);
  while (more) {
    // The walker gets the older record back, stale fields included, so ReadHeader must reset every
    // field.
    std::swap(kept, current);
    more = walker.ReadHeader(current);
    if (kept.isMember) pass.Emit(kept, !more);
  }
}

std::string ShortMemberName(const std::string& storedName) {
  std::string_view name, ext;
  SplitNameParts(storedName, name, ext);
  std::string shown(name.substr(0, kMaxNamePart));
  // The dot counts among the four: "longfilename.html" becomes "longfile.htm".
  shown += ext.substr(0, kMaxExtension);
  return shown;
}

std::string ZeroEndedText(const std::string& field) { return field.substr(0, field.find('\0')); }

}  // namespace vls::inspect
