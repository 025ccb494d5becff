#include "inspect/comment_chain.h"

#include "inspect/picture.h"
#include "inspect/program.h"
#include "util/text.h"

namespace vls::inspect {
namespace {

// True when a member's stored name holds more than the line shows of `name` (a path, a longer
// name or extension); a folder member's closing "/" and a difference of case do not count.
bool StoredNameSaysMore(std::string stored, const std::string& name) {
  if (stored.size() > 1 && stored.back() == '/') stored.pop_back();
  std::string shown;
  if (!name.empty() && name[0] == '.') {
    shown = name.substr(0, 8);
  } else {
    PathParts parts = SplitPath(name);
    shown = parts.name.substr(0, 8) + parts.ext.substr(0, 4);
  }
  return UpperText(stored) != UpperText(shown);
}

}  // namespace

CommentChain::CommentChain(platform::Dos& dos, platform::Console& console, const Settings& settings,
                           const CountrySettings& country, const Language& language,
                           EntryLineWriter& lines)
    : dos_(dos),
      console_(console),
      settings_(settings),
      country_(country),
      language_(language),
      lines_(lines),
      frame_(dos, *this) {}

const std::string& CommentChain::InListingDir(const char* name) {
  // Asked for three names in every directory listed: the path is made in one buffer.
  namePath_.assign(listingDir_);
  namePath_ += name;
  return namePath_;
}

void CommentChain::LoadDescriptions(const std::string& listingDir) {
  listingDir_ = listingDir;
  // Asked of every directory listed, the three at once; the settings do not change.
  std::vector<const char*>& names = descriptionFiles_;
  if (!descriptionFilesKnown_) {
    if (!settings_.no4DosDescriptions) names.push_back("DESCRIPT.ION");
    if (!settings_.noFileInfoDescriptions) names.push_back("FILEINFO.FI");
    if (!settings_.noBbsDescriptions) names.push_back("FILES.BBS");
    descriptionFilesKnown_ = true;
  }
  uint32_t found = names.empty() ? 0 : dos_.FilesExistIn(listingDir, names);
  auto there = [&](const char* name) {
    for (size_t i = 0; i < names.size(); ++i) {
      if (std::string_view(names[i]) == name) return ((found >> i) & 1) != 0;
    }
    return false;
  };
  if (there("DESCRIPT.ION")) {
    descriptionsLoaded_ = true;
    if (auto file = dos_.Open(InListingDir("DESCRIPT.ION"))) {
      if (fourDos_.Load(*file) == DescriptionLoad::tooLarge) {
        Message("Not enough memory to read 4Dos descriptions.");
      }
    }
  }
  if (there("FILEINFO.FI")) {
    fileInfoLoaded_ = true;
    if (auto file = dos_.Open(InListingDir("FILEINFO.FI"))) norton_.Load(*file);
  }
  // The list is read when the first entry asks for it, so that a long one is parsed while the
  // directory's entries are still being gathered.
  filesBbsLoaded_ = there("FILES.BBS");
  filesBbsRead_ = false;
}

const FilesBbsTable& CommentChain::FilesBbs() {
  if (!filesBbsRead_) {
    filesBbsRead_ = true;
    if (auto file = dos_.Open(listingDir_ + "FILES.BBS")) filesBbs_.Load(*file);
  }
  return filesBbs_;
}

void CommentChain::FreeDescriptions() {
  if (filesBbsRead_) filesBbs_.Free();
  if (fileInfoLoaded_) norton_.Free();
  if (descriptionsLoaded_) fourDos_.Free();
  fileInfoLoaded_ = descriptionsLoaded_ = filesBbsLoaded_ = filesBbsRead_ = false;
}

std::string CommentChain::Comment(const platform::FindRecord& entry, const std::string& path,
                                  int archiveKind) {
  countedPath_.clear();
  std::string comment;
  if (!settings_.no4DosDescriptions && descriptionsLoaded_) {
    if (entry.name == "DESCRIPT.ION") comment = fourDos_.CountComment();
    if (comment.empty()) comment = fourDos_.Description(entry.name);
  }
  if (comment.empty() && !settings_.noFileInfoDescriptions && fileInfoLoaded_) {
    if (entry.name == "FILEINFO.FI") {
      if (auto file = dos_.Open(path)) comment = NortonCountComment(*file);
    }
    if (comment.empty()) comment = norton_.Description(entry.name);
  }
  if (comment.empty() && !settings_.noBbsDescriptions && filesBbsLoaded_) {
    if (entry.name == "FILES.BBS") comment = FilesBbs().CountComment();
    if (comment.empty()) comment = FilesBbs().Description(entry.name);
  }
  if (comment.empty()) comment = ContentComment(entry, path);
  if (comment.empty() && !settings_.noCompressedComments && archiveKind != 0 &&
      !settings_.noExpansion) {
    SummaryWords words{language_.Text(MsgFile), language_.Text(MsgSaved),
                       country_.decimalSeparator};
    comment = frame_.SummaryComment(path, archiveKind, entry.size, words);
    countedPath_ = path;
  }
  return comment;
}

bool CommentChain::MayLookInto(const platform::FindRecord& entry) {
  if (entry.attr & platform::kAttrDirectory) return false;
  // Every extension looked into is a dot and three letters at the end of the name.
  const std::string& name = entry.name;
  if (name.size() < 4) return false;
  std::string_view tail = std::string_view(name).substr(name.size() - 4);
  return tail == ".GIF" || tail == ".PCX" || tail == ".EXE" || tail == ".COM";
}

// Steps 5 to 9 of the chain: what the file's own first bytes say. Each check opens the file
// for itself and closes it again, whatever it finds.
std::string CommentChain::ContentComment(const platform::FindRecord& entry,
                                         const std::string& path) {
  if (!MayLookInto(entry)) return {};
  const std::string& name = entry.name;
  std::string_view ext = PathExtension(name);
  bool exe = ext == ".EXE";
  bool wanted = ext == ".GIF" || ext == ".PCX" ||
                ((exe || ext == ".COM") && !settings_.noCompressedComments) ||
                (exe && settings_.exeComments);
  if (!wanted) return {};
  std::string text;
  auto check = [&](std::string (*inspect)(platform::File&)) {
    if (!text.empty()) return;
    if (auto file = dos_.Open(path)) text = inspect(*file);
  };
  if (ext == ".GIF") check(GifComment);
  if (ext == ".PCX") check(PcxComment);
  if (exe && !settings_.noCompressedComments) check(ExeKindComment);
  if (ext == ".COM" && !settings_.noCompressedComments) check(ComKindComment);
  if (exe && settings_.exeComments) check(ExeMemoryComment);
  return text.empty() ? text : " " + text;
}

bool CommentChain::ShowsAsArchive(const std::string& path, int archiveKind) {
  if (archiveKind == 0) return false;
  bool counted = !countedPath_.empty() && countedPath_ == path;
  countedPath_.clear();
  return counted ? frame_.reported() : frame_.Reports(path, archiveKind);
}

void CommentChain::ListMembers(const std::string& path, int archiveKind) {
  if (archiveKind != 0) frame_.ListMembers(path, archiveKind);
}

void CommentChain::Member(const std::string& name, int64_t size, uint32_t time, char kind,
                          bool isLast, const std::string& stored) {
  std::string comment;
  if (settings_.showLongNames && settings_.oneColumn() && !stored.empty() &&
      StoredNameSaysMore(stored, name)) {
    comment = " " + stored;
  }
  lines_.FormatEntryLine(name, size, time, kind, isLast, comment);
}

void CommentChain::Message(const std::string& line) {
  console_.Write(line);
  console_.EndLine();
}

}  // namespace vls::inspect
