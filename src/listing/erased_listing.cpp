/*
 * Lists a directory's erased entries by running an erased search over all its names and sending
 * the ones that pass to the shared line writer. That writer also updates the counters, so the
 * entry limit covers live and erased entries together.  The search must open before its first
 * find, and a failure at either stage becomes one line of text.
 */
#include "listing/erased_listing.h"

#include "erased/erased_search.h"
#include "listing/directory.h"
#include "platform/cp437.h"
#include "util/text.h"

namespace vls {
namespace {

constexpr uint16_t kEveryAttribute = 255;
constexpr size_t kMaxComment = 79;

void WriteLine(platform::Console& console, const std::string& text) {
  console.Write(text);
  console.EndLine();
}

}  // namespace

void ListErasedEntries(const std::string& listingPath, const ErasedListing& listing) {
  const Settings& settings = listing.settings;
  auto limitReached = [&] { return listing.counters.entriesListed >= settings.firstCount; };
  if (limitReached()) return;
  std::string path = SplitPath(listingPath).dir + "*.*";
  erased::ErasedSearch search(listing.dos, platform::kLargestFreeBlock, listing.clusters.get());
  if (search.Open(path, kEveryAttribute) != erased::kStatusOk) {
    WriteLine(listing.console, search.ErrorLine(path));
    return;
  }
  erased::FoundEntry entry;
  int status = search.FindFirst(entry);
  for (; status == erased::kStatusOk && !limitReached(); status = search.FindNext(entry)) {
    if (entry.name.empty() || entry.name[0] != erased::kErasedMarker) continue;
    // The marker gives way to "?" before the file patterns are matched, so they see the name as it
    // is printed.
    entry.name[0] = '?';
    // The filters and the line writer know a directory by the size -1, so this comes before both.
    if (entry.attr & platform::kAttrDirectory) entry.size = -1;
    std::string comment;
    if (!settings.noComments) {
      comment = " " + listing.language.Text(MsgErased);
      if (settings.showAttributes && settings.oneColumn()) {
        comment = AttributeText(entry.attr) + comment;
      }
      if (comment.size() > kMaxComment) comment.resize(kMaxComment);
    }
    if (listing.passesFilters && !listing.passesFilters(entry.attr, entry.size, entry.time)) {
      continue;
    }
    // An erased entry has no name but its 8.3 one, which a host pattern is matched against.
    if (!listing.specs.Selects(entry.name, true, platform::Cp437ToUtf8(entry.name))) continue;
    listing.lines.FormatEntryLine(entry.name, entry.size, entry.time, ' ', false, comment);
  }
  // When the limit stops the loop, FindNext has already run once more, and its status is not
  // reported.
  if (!limitReached() && status != erased::kStatusNoMore) {
    WriteLine(listing.console, search.ErrorLine(path));
  }
}

}  // namespace vls
