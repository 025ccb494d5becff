#include "listing/directory.h"

#include "listing/sort.h"
#include "platform/cp437.h"
#include "util/text.h"

namespace vls {
namespace {

// The entry's name as its line shows it, in UTF-8: the 8.3 name in the case /L and /ALF give it.
std::string ShownName(const Settings& settings, const platform::FindRecord& record) {
  bool lower = settings.lowerCaseNames || (settings.lowerCaseFileNames && record.size != -1);
  return platform::Cp437ToUtf8(lower ? LowerText(record.name) : record.name);
}

}  // namespace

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

bool DirectoryLister::Selected(const platform::FindRecord& record) const {
  if (selectsAll_) return true;
  if (!ownNames_) return specs_.Selects(record.name, false);
  // An entry with no name of its own (".", "..", a FAT entry without a long name) is matched
  // by the name it is shown by.
  return specs_.Selects(
      record.name, false,
      record.longName.empty() ? platform::Cp437ToUtf8(record.name) : record.longName);
}

void DirectoryLister::ListDirectory(const std::string& listingPath) {
  counters_ = DirCounters{};
  ownNames_ = specs_.UsesOwnNames();
  selectsAll_ = specs_.SelectsEverything();
  listingDir_ = PathDirectory(listingPath);
  lines_.StartDirectory(listingDir_, BareHostFolder());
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

std::string DirectoryLister::BareHostFolder() {
  if (!settings_.barePathNames || !settings_.showLongNames) return {};
  std::string folder;
  // A drive that is no host directory has no host path: its entries are written under the
  // DOS path of their folder.
  if (!dos_.HostPath(listingDir_, folder)) return platform::Cp437ToUtf8(listingDir_);
  return folder.empty() || folder.back() != '/' ? folder + '/' : folder;
}

void DirectoryLister::ListUnsorted(const std::string& listingPath) {
  platform::FindState state;
  platform::FindRecord record;
  const platform::EntryLineMaker* maker =
      maker_ && selectsAll_ && !inspector_.Describes() ? maker_.get() : nullptr;
  for (int error = dos_.FindFirst(listingPath, 0x37, state, record); error == platform::kErrNone;
       error = dos_.FindNext(state, record)) {
    if (LimitReached()) break;
    if (maker == nullptr) {
      if (Selected(record)) EmitEntry(record);
      continue;
    }
    made_.clear();
    if ((*maker)(record, made_)) {
      bool directory = record.attr & platform::kAttrDirectory;
      WriteMade(made_, 1, directory ? 0 : record.size);
    } else {
      EmitEntry(record);
    }
    WriteLinesMadeAhead(state);
  }
}

void DirectoryLister::WriteMade(std::string_view lines, size_t count, int64_t fileBytes) {
  lines_.WriteMadeLines(lines);
  counters_.entriesListed += static_cast<int64_t>(count);
  counters_.bytesListed += fileBytes;
}

void DirectoryLister::WriteLinesMadeAhead(platform::FindState& state) {
  platform::MadeLines run;
  while (!LimitReached() &&
         platform::Dos::FindMade(
             state, static_cast<size_t>(settings_.firstCount - counters_.entriesListed), run)) {
    WriteMade(run.text, run.count, run.fileBytes);
  }
}

void DirectoryLister::ListSorted(const std::string& listingPath) {
  platform::FindState state;
  platform::FindRecord first;
  int error = dos_.FindFirst(listingPath, 0x37, state, first);
  bool started = false;
  // The sort keeps what it compares and each entry's place in the search; the entries are
  // had again from the search as they are written.
  auto next = [&](uint32_t& place) -> const platform::FindRecord* {
    for (;;) {
      if (!started) {
        started = true;
      } else {
        error = dos_.FindNext(state, first);
      }
      if (error != platform::kErrNone) return nullptr;
      if (Selected(first)) {
        place = platform::Dos::FindPlace(state);
        return &first;
      }
    }
  };
  platform::FindRecord taken;
  auto take = [&](uint32_t place) {
    if (LimitReached()) return false;
    if (platform::Dos::FindAgain(state, place, taken)) EmitEntry(taken);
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

void DirectoryLister::EmitEntry(platform::FindRecord& record) {
  int kind = 0;
  if (record.attr & platform::kAttrDirectory) {
    record.size = -1;
  } else {
    kind = inspector_.ArchiveKind(PathExtension(record.name));
  }
  // The buffer stays with the lister and keeps the directory in front, so that an entry's
  // path costs one short copy.
  std::string& path = path_;
  if (path.compare(0, listingDir_.size(), listingDir_) != 0) path.assign(listingDir_);
  path.resize(listingDir_.size());
  path += record.name;
  std::string comment;
  bool oneColumn = settings_.oneColumn();
  if (!settings_.noComments && oneColumn && !settings_.noFileStats) {
    // With /LFN an entry whose own name is not the one its line shows is told by that name,
    // in place of whatever else the chain would say of it.
    if (settings_.showLongNames && !record.longName.empty() &&
        ShownName(settings_, record) != record.longName) {
      comment = " " + platform::Utf8ToCp437(record.longName);
    } else {
      comment = inspector_.Comment(record, path, kind);
    }
  }
  if (settings_.showAttributes && oneColumn) comment = AttributeText(record.attr) + comment;
  if (passesFilters_ && !passesFilters_(record.attr, record.size, record.time)) return;
  if (kind && !settings_.noExpansion && !inspector_.ShowsAsArchive(path, kind)) kind = 0;
  lines_.FormatEntryLine(record.name, record.size, record.time, kind ? 'X' : ' ', false, comment,
                         record.longName);
  if (!settings_.noExpansion && kind) inspector_.ListMembers(path, kind);
}

}  // namespace vls
