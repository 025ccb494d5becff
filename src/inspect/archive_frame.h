#pragma once
// The frame around the archive readers: recognises an archive by its extension, opens and
// closes the one archive file, runs a reader in the counting pass (for the summary comment)
// or in the listing pass (for the member lines), and builds the summary comment.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "inspect/dwc.h"
#include "inspect/member_sink.h"
#include "inspect/reading_loop.h"
#include "platform/dos.h"

namespace vls::inspect {

// The words the summary comment borrows from the current language and country.
struct SummaryWords {
  std::string file;
  std::string saved;
  char decimalSeparator = '.';
};

// The archive kind of an extension as the path splitter gives it (".ZIP" -> 5); 0 when it
// names no archive. The comparison is exact: DOS names are upper case.
int ArchiveKindOf(std::string_view extension);

// The summary comment for an archive of `archiveSize` bytes whose counting pass gave `tally`
// (" 3 files, 10240 bytes, 45.23% saved"). When every member is empty nothing was saved or
// lost that a percentage could express, so the comment ends after the byte count.
std::string ArchiveSummary(int64_t archiveSize, const ArchiveTally& tally,
                           const SummaryWords& words);

class ArchiveFrame {
 public:
  ArchiveFrame(platform::Dos& dos, MemberSink& sink) : dos_(dos), sink_(sink) {}

  // Counting pass: reads the archive once and returns its summary comment, or "" when no
  // member was counted. reported() then tells whether the reader had anything to show.
  std::string SummaryComment(const std::string& path, int kind, int64_t archiveSize,
                             const SummaryWords& words);
  // Whether the reader of `kind` has anything to show for the file at `path`: a member line
  // or a message ("Cannot open file ..."). Found by a counting pass whose messages are held
  // back, so it reads no more than the counting pass does; the counts of the latest counting
  // pass stay as they were.
  bool Reports(const std::string& path, int kind);
  // Whether the latest counting pass of SummaryComment found anything to show.
  bool reported() const { return reported_; }
  // Listing pass: hands every member to the sink.
  void ListMembers(const std::string& path, int kind);
  // True while a reader holds an archive open.
  bool archiveOpen() const { return archive_ != nullptr; }
  // The exit step: closes an archive that a run ended early left open.
  void CloseOnExit() { archive_.reset(); }
  // The counts of the latest counting pass.
  const ArchiveTally& tally() const { return tally_; }

 private:
  // Opens, runs the reader of `kind` and closes the archive, in the pass `countMode` chooses,
  // with lines going to `sink` and counts to `tally`. True when the reader had anything to
  // show: a line or message in either pass, or a counted member.
  bool ListArchive(const std::string& path, int kind, bool countMode, MemberSink& sink,
                   ArchiveTally& tally);
  // Opens the archive; on failure writes the message and returns false.
  bool OpenArchive(const std::string& path, MemberSink& sink);
  // Closes the archive, first writing the message that the reader's ending calls for.
  void CloseArchive(ReaderStatus status, MemberSink& sink);

  platform::Dos& dos_;
  MemberSink& sink_;
  std::unique_ptr<platform::File> archive_;
  ArchiveTally tally_;
  bool reported_ = false;
};

}  // namespace vls::inspect
