#pragma once
// The table of archive kinds: which extension each kind has, which reader lists it and which
// letter its member lines carry.
#include <string>

#include "inspect/reading_loop.h"
#include "platform/file.h"

namespace vls::inspect {

// One archive kind.
struct ArchiveReaderEntry {
  const char* extension;  // without the dot, as DOS gives it in upper case
  char memberLetter;
  ReaderStatus (*list)(ArchivePass& pass);
};

// The number of archive kinds; kinds run from 1 to this.
constexpr int kArchiveKinds = 13;

// The entry of `kind` (1 to kArchiveKinds); nullptr for any other value.
const ArchiveReaderEntry* ArchiveReaderFor(int kind);
// Runs the reader of `kind` over `file` in the pass `countMode` chooses: members go to the sink
// in the listing pass and into the tally in the counting pass. Returns how the reader ended.
ReaderStatus RunArchiveReader(int kind, platform::File& file, bool countMode, MemberSink& sink,
                              ArchiveTally& tally);

}  // namespace vls::inspect
