#pragma once
// The check every archive fuzz target makes: besides the sanitizers' checks, the two passes
// must agree on the members, and no member may follow the one marked last.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "inspect/archive_readers.h"
#include "platform/file.h"

namespace vls_fuzz {

class CheckingSink : public vls::inspect::MemberSink {
 public:
  void Member(const std::string& name, int64_t size, uint32_t, char, bool isLast,
              const std::string& stored) override {
    if (sawLast || size < 0 || name.size() > 79 || stored.size() > 255) std::abort();
    sawLast = isLast;
    ++members;
    lastName = name;
  }
  void Message(const std::string&) override {}
  bool sawLast = false;
  int64_t members = 0;
  std::string lastName;
};

// Runs the reader of archive kind `kind` over `data` in both passes and aborts when they
// disagree or a member follows the one marked last.
inline int FuzzArchiveReader(int kind, const uint8_t* data, size_t size) {
  vls::platform::MemoryFile file(data, size);
  CheckingSink counting;
  vls::inspect::ArchiveTally tally;
  vls::inspect::RunArchiveReader(kind, file, true, counting, tally);
  CheckingSink listing;
  vls::inspect::ArchiveTally unused;
  vls::inspect::RunArchiveReader(kind, file, false, listing, unused);
  // The ZIP reader's error line stands in for the members it could not find; it is never counted.
  bool errorLine =
      tally.memberCount == 0 && listing.members == 1 && listing.lastName == "ZipError.!!!";
  if (counting.members != 0 || (listing.members != tally.memberCount && !errorLine)) std::abort();
  // The counting pass notes the error line without counting it, so that it alone can tell
  // whether the listing pass has any line to show.
  if ((tally.otherLines > 0) != errorLine) std::abort();
  if ((tally.memberCount > 0 || tally.otherLines > 0) != (listing.members > 0)) std::abort();
  return 0;
}

}  // namespace vls_fuzz
