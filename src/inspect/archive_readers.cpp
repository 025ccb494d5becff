/*
 * Turns a kind number into a table entry and runs that entry's reader over an open file. Several
 * kinds share one reader function, so the entry also supplies the letter for member lines.
 */
#include "inspect/archive_readers.h"

#include "inspect/arc.h"
#include "inspect/arj.h"
#include "inspect/dwc.h"
#include "inspect/lbr.h"
#include "inspect/lzh.h"
#include "inspect/md.h"
#include "inspect/rar.h"
#include "inspect/zip.h"
#include "inspect/zoo.h"

namespace vls::inspect {

namespace {

// In the order of the kind numbers, from 1.
constexpr ArchiveReaderEntry kReaders[kArchiveKinds] = {
    {"ARC", 'a', ListArcFamily}, {"PKA", 'a', ListArcFamily}, {"PAK", 'a', ListArcFamily},
    {"ZOO", 'Z', ListZoo},       {"ZIP", 'z', ListZip},       {"MD", 'm', ListMd},
    {"LBR", 'l', ListLbr},       {"DWC", 'd', ListDwc},       {"LZH", 'L', ListLzhFamily},
    {"LZS", 'L', ListLzhFamily}, {"AR", 'L', ListLzhFamily},  {"ARJ", 'm', ListArj},
    {"RAR", 'r', ListRar},
};

}  // namespace

const ArchiveReaderEntry* ArchiveReaderFor(int kind) {
  if (kind < 1 || kind > kArchiveKinds) return nullptr;
  // Kinds count from 1 and the array from 0: kind 5 is kReaders[4], the ZIP entry.
  return &kReaders[kind - 1];
}

ReaderStatus RunArchiveReader(int kind, platform::File& file, bool countMode, MemberSink& sink,
                              ArchiveTally& tally) {
  const ArchiveReaderEntry* entry = ArchiveReaderFor(kind);
  // An unknown kind ends as ok before the file is read, leaving sink and tally untouched.
  if (entry == nullptr) return ReaderStatus::ok;
  ArchiveInput input(file);
  ArchivePass pass(input, countMode, entry->memberLetter, sink, tally);
  return entry->list(pass);
}

}  // namespace vls::inspect
