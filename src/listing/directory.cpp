#include "listing/directory.h"

#include "listing/sort.h"
#include "util/text.h"

namespace vls {

std::string AttributeText(uint8_t attr) {
  std::string text = " [";
  text += attr & platform::kAttrReadOnly ? 'R' : ' ';
  text += attr & platform::kAttrHidden ? 'H' : ' ';
  text += attr & platform::kAttrSystem ? 'S' : ' ';
  text += attr & platform::kAttrDirectory ? 'D' : ' ';
  text += attr & platform::kAttrArchive ? 'A' : ' ';
  return text + "]";
}

DirectoryLister::DirectoryLister(platform::Dos& dos, platform::Console& console,
                                 const Settings& settings, const FileSpecTable& specs,
                                 EntryLineWriter& lines, FrameWriter& frame, DirCounters& counters,
                                 EntryInspector& inspector, Filter passesFilters, Sorter sort)
    : dos_(dos),
      console_(console),
      settings_(settings),
      specs_(specs),
      lines_(lines),
      frame_(frame),
      counters_(counters),
      inspector_(inspector),
      passesFilters_(std::move(passesFilters)),
      sort_(std::move(sort)) {}

void DirectoryLister::ListDirectory(const std::string& listingPath) {
  counters_ = DirCounters{};
  listingDir_ = SplitPath(listingPath).dir;
  lines_.StartDirectory(listingDir_);
  if (!settings_.noHeader) frame_.WriteDirectoryLine(listingPath, specs_);
  bool descriptions = !settings_.noComments && !settings_.noFileStats && settings_.oneColumn();
  if (descriptions) inspector_.LoadDescriptions(listingDir_);
  if (!settings_.sortOrder.empty() && sort_) {
    ListSorted(listingPath);
  } else {
    ListUnsorted(listingPath);
  }
  if (settings_.includeErased && listErased_ && !LimitReached()) listErased_(listingPath);
  lines_.FinishTwoColumnLine();
  if (descriptions) inspector_.FreeDescriptions();
}

void DirectoryLister::ListUnsorted(const std::string& listingPath) {
  platform::FindState state;
  platform::FindRecord record;
  for (int error = dos_.FindFirst(listingPath, 0x37, state, record); error == platform::kErrNone;
       error = dos_.FindNext(state, record)) {
    if (LimitReached()) break;
    if (specs_.Selects(record.name, false)) EmitEntry(record);
  }
}

void DirectoryLister::ListSorted(const std::string& listingPath) {
  platform::FindState state;
  platform::FindRecord first;
  int error = dos_.FindFirst(listingPath, 0x37, state, first);
  bool started = false;
  auto next = [&](platform::FindRecord& out) {
    for (;;) {
      if (!started) {
        started = true;
      } else {
        error = dos_.FindNext(state, first);
      }
      if (error != platform::kErrNone) return false;
      if (specs_.Selects(first.name, false)) {
        out = first;
        return true;
      }
    }
  };
  auto take = [&](const platform::FindRecord& record) {
    if (LimitReached()) return false;
    EmitEntry(record);
    return true;
  };
  int result = sort_(next, take);
  if (result == 1) {
    console_.Write("Not enough memory to perform sort - sorry!");
    console_.EndLine();
  } else if (result == 2) {
    console_.Write(TooManyToSortText());
    console_.EndLine();
  }
}

void DirectoryLister::EmitEntry(platform::FindRecord record) {
  int kind = 0;
  if (record.attr & platform::kAttrDirectory) {
    record.size = -1;
  } else {
    kind = inspector_.ArchiveKind(std::string(PathExtension(record.name)));
  }
  std::string path = listingDir_ + record.name;
  std::string comment;
  bool oneColumn = settings_.oneColumn();
  if (!settings_.noComments && oneColumn && !settings_.noFileStats) {
    comment = inspector_.Comment(record, path, kind);
  }
  if (settings_.showAttributes && oneColumn) comment = AttributeText(record.attr) + comment;
  if (passesFilters_ && !passesFilters_(record.attr, record.size, record.time)) return;
  if (kind && !settings_.noExpansion && !inspector_.ShowsAsArchive(path, kind)) kind = 0;
  lines_.FormatEntryLine(record.name, record.size, record.time, kind ? 'X' : ' ', false, comment);
  if (!settings_.noExpansion && kind) inspector_.ListMembers(path, kind);
}

}  // namespace vls
