#pragma once
// What the listing asks of file-content inspection: descriptions per directory, the comment of
// each entry, and the member lines of an archive.
#include <string>
#include <string_view>

#include "platform/dos.h"

namespace vls {

class EntryInspector {
 public:
  virtual ~EntryInspector() = default;
  // Loads the description files of a directory (one-column listings with comments only).
  virtual void LoadDescriptions(const std::string& listingDir) = 0;
  virtual void FreeDescriptions() = 0;
  // Whether a description file of the directory is loaded, which may comment on any entry.
  virtual bool Describes() const { return true; }
  // The archive kind of an extension (".ZIP"), 0 when it is no archive.
  virtual int ArchiveKind(std::string_view extension) = 0;
  // The comment of one entry: descriptions, picture and program information, the archive
  // summary. `path` is the entry's full DOS path.
  virtual std::string Comment(const platform::FindRecord& entry, const std::string& path,
                              int archiveKind) = 0;
  // True when the reader of `archiveKind` has anything to show for the file at `path` (a
  // member line or a message), so that the file is drawn as an archive; a file that merely
  // carries an archive's extension is drawn as a plain one. Decided by the counting pass of
  // Comment when one ran for this file, otherwise by a probe that reads no more than it would.
  virtual bool ShowsAsArchive(const std::string& path, int archiveKind) = 0;
  // Writes the member lines of an archive under its line.
  virtual void ListMembers(const std::string& path, int archiveKind) = 0;
};

}  // namespace vls
