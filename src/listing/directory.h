#pragma once
// Lists one directory: its directory line, the entries that the file specifications select
// (sorted when /O asks), their comments and archive members, and then hands over to the
// footer.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "listing/counters.h"
#include "listing/entry_inspector.h"
#include "listing/entry_line.h"
#include "listing/footer.h"
#include "platform/dos.h"
#include "records/file_specs.h"
#include "records/settings.h"

namespace vls {

// The 8-character /FA text: " [RHSDA]" with blanks for the bits not set.
std::string AttributeText(uint8_t attr);

class DirectoryLister {
 public:
  using Filter = std::function<bool(uint8_t attr, int64_t size, uint32_t time)>;
  // Sorts the selected entries: calls `next` for each record and the number it is had back
  // by until it returns nullptr, then hands the numbers back in order to `take` until it
  // returns false. Returns 0, 1 (no memory) or 2 (too many).
  using Sorter =
      std::function<int(const std::function<const platform::FindRecord*(uint32_t&)>& next,
                        const std::function<bool(uint32_t)>& take)>;

  DirectoryLister(platform::Dos& dos, platform::Console& console, const Settings& settings,
                  const FileSpecTable& specs, EntryLineWriter& lines, FrameWriter& frame,
                  DirCounters& counters, EntryInspector& inspector, Filter passesFilters,
                  Sorter sort);

  // Lists the erased entries of a directory after its live ones (/E).
  using ErasedLister = std::function<void(const std::string& listingPath)>;
  void SetErasedLister(ErasedLister lister) { listErased_ = std::move(lister); }

  // `maker` makes the line of every plain entry (see EntryLineWriter::PlainLines), and the
  // directories read ahead carry the lines it made for their entries: an entry that has one,
  // and nothing else written for it, is written by it.
  void UseMadeLines(std::shared_ptr<const platform::EntryLineMaker> maker) {
    maker_ = std::move(maker);
  }

  void ListDirectory(const std::string& listingPath);
  const std::string& listingDir() const { return listingDir_; }

 private:
  void ListUnsorted(const std::string& listingPath);
  void ListSorted(const std::string& listingPath);
  // Writes one entry; a directory's size becomes -1 in `record`.
  void EmitEntry(platform::FindRecord& record);
  // Writes `count` entries' lines as made, and counts them with the bytes of their files.
  void WriteMade(std::string_view lines, size_t count, int64_t fileBytes);
  // Writes the entries that follow in the search with their lines made ahead, if any.
  void WriteLinesMadeAhead(platform::FindState& state);
  // Whether the file specifications select the entry.
  bool Selected(const platform::FindRecord& record) const;
  // What /B /LFN writes before each entry's own name: the host path of the directory listed.
  std::string BareHostFolder();
  bool LimitReached() const { return counters_.entriesListed >= settings_.firstCount; }

  platform::Dos& dos_;
  platform::Console& console_;
  const Settings& settings_;
  const FileSpecTable& specs_;
  EntryLineWriter& lines_;
  FrameWriter& frame_;
  DirCounters& counters_;
  EntryInspector& inspector_;
  Filter passesFilters_;
  Sorter sort_;
  ErasedLister listErased_;
  std::string listingDir_;
  bool ownNames_ = false;  // a file specification matches entries by their own names
  bool selectsAll_ = false;  // the file specifications select every entry
  std::shared_ptr<const platform::EntryLineMaker> maker_;
  std::string made_;  // the line the maker made for the entry being written
  std::string path_;  // the path of the entry being written
};

}  // namespace vls
