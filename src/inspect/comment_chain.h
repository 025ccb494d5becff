#pragma once
// The comment of each listed entry, in the order the listing tries them: 4DOS, Norton and
// FILES.BBS descriptions, picture and program information, the archive summary; and the member
// lines of an archive under its own line.
#include <string>
#include <vector>

#include "inspect/archive_frame.h"
#include "inspect/descriptions.h"
#include "inspect/member_sink.h"
#include "listing/entry_inspector.h"
#include "listing/entry_line.h"
#include "platform/dos.h"
#include "platform/terminal/console.h"
#include "present/country.h"
#include "present/messages.h"
#include "records/settings.h"

namespace vls::inspect {

class CommentChain : public EntryInspector, private MemberSink {
 public:
  CommentChain(platform::Dos& dos, platform::Console& console, const Settings& settings,
               const CountrySettings& country, const Language& language,
               EntryLineWriter& lines);

  void LoadDescriptions(const std::string& listingDir) override;
  void FreeDescriptions() override;
  int ArchiveKind(std::string_view extension) override { return ArchiveKindOf(extension); }
  bool Describes() const override {
    return descriptionsLoaded_ || fileInfoLoaded_ || filesBbsLoaded_;
  }
  // Whether the first bytes of the entry may give it a comment (a picture's size, a
  // program's packer or memory): its extension is one whose files are looked into.
  static bool MayLookInto(const platform::FindRecord& entry);
  std::string Comment(const platform::FindRecord& entry, const std::string& path,
                      int archiveKind) override;
  bool ShowsAsArchive(const std::string& path, int archiveKind) override;
  void ListMembers(const std::string& path, int archiveKind) override;

  // The exit step: closes an archive that an early end of the run left open.
  void CloseOnExit() { frame_.CloseOnExit(); }

 private:
  void Member(const std::string& name, int64_t size, uint32_t time, char kind, bool isLast,
              const std::string& stored) override;
  void Message(const std::string& line) override;
  // The path of the file `name` in the directory being listed.
  const std::string& InListingDir(const char* name);
  std::string ContentComment(const platform::FindRecord& entry, const std::string& path);
  // The directory's FILES.BBS table, read on first use.
  const FilesBbsTable& FilesBbs();

  platform::Dos& dos_;
  platform::Console& console_;
  const Settings& settings_;
  const CountrySettings& country_;
  const Language& language_;
  EntryLineWriter& lines_;
  ArchiveFrame frame_;
  FourDosTable fourDos_;
  NortonTable norton_;
  FilesBbsTable filesBbs_;
  bool descriptionsLoaded_ = false;
  bool fileInfoLoaded_ = false;
  bool filesBbsLoaded_ = false;  // the directory holds a FILES.BBS
  bool filesBbsRead_ = false;    // and it has been read
  std::string listingDir_;
  std::string namePath_;  // the path InListingDir made last
  // The description files the settings look for, in the order they are looked at.
  std::vector<const char*> descriptionFiles_;
  bool descriptionFilesKnown_ = false;
  std::string countedPath_;  // the file whose counting pass ran last, "" when none since
};

}  // namespace vls::inspect
