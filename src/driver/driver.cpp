#include "driver/driver.h"

#include <algorithm>
#include <functional>
#include <new>

#include "driver/filespecs.h"
#include "driver/options.h"
#include "driver/ranges.h"
#include "driver/walk.h"
#include "inspect/comment_chain.h"
#include "inspect/dwc.h"
#include "listing/directory.h"
#include "listing/entry_line.h"
#include "listing/erased_listing.h"
#include "listing/footer.h"
#include "listing/paging.h"
#include "listing/sort.h"
#include "platform/clock.h"
#include "platform/exit_steps.h"
#include "platform/host/word.h"
#include "platform/program_folders.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/tty_keyboard.h"
#include "present/colours.h"
#include "present/country.h"
#include "present/help.h"
#include "present/info.h"
#include "present/messages.h"
#include "present/title.h"
#include "records/settings.h"
#include "util/run_exit.h"
#include "util/shell_match.h"
#include "util/text.h"

namespace vls {
namespace {

// Everything one run owns, alive from start-up to the exit steps.
class Run {
 public:
  Run(const std::vector<std::string>& commandLine, const std::vector<std::string>& hostWords,
      platform::Console& console, platform::Dos& dos)
      : commandLine_(commandLine),
        hostWords_(hostWords),
        console_(console),
        dos_(dos),
        specs_(language_) {
    // The driver's exit step: an archive that an early end left open is closed.
    platform::RegisterExitStep([this] {
      if (chain_) chain_->CloseOnExit();
    });
  }

  void StartUp();
  void RunListing(const char* vlscmd);

 private:
  void CollectOptions(const char* vlscmd);
  void Validate();
  void WriteHeaderLines();
  void List();
  // Lists the start directory and every directory below it, each with its footer.
  void ListTree(const std::string& listingPath, const std::function<void(std::string)>& listOne);
  void CountLine();
  // Where the listing writes the lines of plain entries as they come, gives it and the
  // reading ahead the maker of those lines.
  void MakePlainLines(const EntryLineWriter& lines, DirectoryLister& lister);
  void StartKeys();
  void Line(const std::string& text) {
    console_.Write(text);
    console_.EndLine();
    CountLine();
  }

  const std::vector<std::string>& commandLine_;
  const std::vector<std::string>& hostWords_;
  platform::Console& console_;
  platform::Dos& dos_;
  Settings settings_;
  CountrySettings country_;
  Language language_;
  OutputMode mode_;
  TitleData title_;
  FileSpecs specs_;
  ResolvedPath resolved_;
  ColourTable colours_;
  DriveGeometry geometry_;
  DirCounters counters_;
  std::unique_ptr<platform::Keyboard> keyboard_;
  std::unique_ptr<Pager> pager_;
  std::unique_ptr<inspect::CommentChain> chain_;
};

// The sort of the listing: as many entries as the sort holds, in the order of the /O letters.
DirectoryLister::Sorter SortWith(const std::string& order) {
  return [order](const auto& next, const auto& take) {
    auto send = [&](EntryList& list) {
      uint32_t place = 0;
      while (const platform::FindRecord* record = next(place)) {
        if (!list.Send(*record, place)) return;
      }
    };
    auto receive = [&](EntryList& list) {
      uint32_t place = 0;
      while (list.Get(place)) {
        if (!take(place)) return;
      }
    };
    auto less = [&](const SortKey& a, const SortKey& b) { return EntryLess(order, a, b); };
    return SortEntries(kSortLimit, SortFieldsOf(order), send, less, receive);
  };
}

void Run::CountLine() {
  if (pager_) pager_->CountLine();
}

// Keys are read only by runs that can hold, stop or pause on them; any other run leaves the
// terminal alone.
bool ReadsKeys(const Settings& s, bool redirected) {
  if (!redirected) return !s.noOneKey || s.pauseEachPage;
  return s.oneKeyWhenRedirected || (s.noOneKey && s.pauseEachPage);
}

void Run::StartKeys() {
  if (ReadsKeys(settings_, mode_.outputRedirected)) {
    keyboard_ = platform::OpenTerminalKeyboard(!settings_.noOneKey);
  } else {
    keyboard_ = std::make_unique<platform::NoKeyboard>();
  }
  pager_ = std::make_unique<Pager>(console_, *keyboard_, settings_, language_,
                                   mode_.outputRedirected, mode_.pageLength);
  pager_->SetStopHook([this] {
    if (!resolved_.startDirectory.empty()) dos_.ChangeDirectory(resolved_.startDirectory);
  });
}

// The licence line of --version.
constexpr const char* kLicenceLine =
    "Free software under the MIT License: use, copy and change it freely; no warranty.";

void Run::StartUp() {
  // A Linux program's own word: answered before anything else, never a file specification.
  if (std::find(commandLine_.begin(), commandLine_.end(), "--version") != commandLine_.end()) {
    throw RunExit{{"vls " + title_.versionText, kLicenceLine}, 0};
  }
  auto present = [this](const std::string& word) { return ParamPresent(commandLine_, word); };
  mode_ = InitOutputMode(console_);
  country_ = ReadCountrySettings();
  language_.french = country_.countryCode == 33;
  if (ParamPresent(commandLine_, "/FR") && !ParamPresent(commandLine_, "/-FR")) {
    language_.french = true;
  }
  title_.titleText = language_.Text(MsgTitle);
  HandleInfoOptions(console_, mode_, title_, present);
  ReattachOutput(console_, mode_);
  settings_.use24HourClock = country_.clock24;
  // --help prints the help as a redirected "?" does, even on a terminal.
  if (present("--help")) AnswerHelp(console_, mode_, title_, true);
  if (present("?") || present("/?")) AnswerHelp(console_, mode_, title_, false);
  inspect::BuildDstTable();
}

void Run::CollectOptions(const char* vlscmd) {
  platform::CalendarDate today = platform::Today();
  auto parseDate = [this, today](const std::string& value, std::string& rest) {
    return ParseDateValue(value, country_, language_, today, rest,
                          [this](const std::string& line) { Line(line); });
  };
  OptionParser parser(settings_, country_, language_, specs_, commandLine_, parseDate);
  OptionParser::HostWordReader reader;
  reader.pathOf = [this](const std::string& word, bool patterns, std::string& dosPath) {
    std::string last = word.substr(word.find_last_of('/') + 1);
    if (!patterns && HasShellWildcard(last)) return false;
    return platform::DosPathForHostWord(dos_, word, dosPath);
  };
  reader.missingNameOf = [this](const std::string& word, std::string& dosPath) {
    return platform::DosPathForMissingHostName(dos_, word, dosPath);
  };
  reader.entryOf = [](const std::string& word, HostEntryWord& entry) {
    return platform::HostEntryOfWord(word, entry.folder, entry.name);
  };
  parser.AcceptHostWords(hostWords_, std::move(reader));
  parser.SetColourLoader([this](const std::string& text) {
    auto besideProgram = [](const std::string& name) {
      return platform::OpenInFolders(platform::ProgramDataFolders(), name);
    };
    LoadColourFile(text, dos_, besideProgram, language_, platform::Console::kStartAttribute & 0x0F,
                   colours_);
  });
  if (vlscmd && !ParamPresent(commandLine_, "/I")) {
    std::string text = std::string(vlscmd).substr(0, 79);
    while (!text.empty()) {
      size_t start = text.find_first_not_of(' ');
      if (start == std::string::npos) break;
      text.erase(0, start);
      parser.ParseWord(NextWord(text));
    }
  }
  for (size_t i = 0; i < commandLine_.size(); ++i) {
    if (!commandLine_[i].empty()) parser.ParseCommandWord(i);
  }
  specs_.Close();
  // A colour file asked for on the command line or in VLSCMD colours the names under NO_COLOR
  // too; the help browser and the title keep the monochrome display they were started with.
  if (colours_.loaded) console_.AllowColours();
}

void Run::Validate() {
  StartKeys();
  int width = console_.Width();
  int columns = settings_.entriesPerLine;
  if (width / columns < 13) {
    throw RunExit{{"VLS Error - can't display more than " + DecimalText(width / 13) + " files in " +
                   DecimalText(width) + "-column mode"},
                  1};
  }
  if (settings_.sizeAbove > settings_.sizeBelow) {
    throw RunExit{{"\"Bigger than\" number larger than \"Smaller than\"; no files will match."}, 0};
  }
  if (settings_.transferTime && columns > 1) {
    throw RunExit{{"Transfer time can only be displayed in one-column listings."}, 0};
  }
  if (settings_.clearScreen) console_.ClearScreen();
  title_.titleText = language_.Text(MsgTitle);
  if (!settings_.noHeader && !settings_.noTitle) {
    TitleLine(console_, mode_, title_,
              TitleCase(language_.Text(MsgType)) + " \"VLS ?\" " + language_.Text(MsgForOptions),
              true);
    pager_->AddTitleLine();
  }
  if (settings_.barePathNames && columns > 1) {
    FatalError(language_, "Can't give full pathnames (/B) with more than one file per line");
  }
  resolved_ = specs_.ResolveFirstSpec(dos_);
  specs_.CheckLaterSpecs();
  if (!settings_.noHeader) Line("");
  platform::DiskSpace space;
  if (!dos_.FreeSpace(resolved_.listingDrive, space)) {
    std::vector<std::string> lines = {language_.Text(MsgErrorReadingDrive)};
    if (resolved_.listingDrive == 'A' || resolved_.listingDrive == 'B') {
      lines.push_back(language_.Text(MsgVerifyDisk));
    }
    throw RunExit{lines, 1};
  }
  if (settings_.actualSpaceTotals || settings_.fullFooter || settings_.actualSpaceFiles) {
    geometry_ = ReadDriveGeometry(dos_, resolved_.listingDrive);
  }
}

void Run::WriteHeaderLines() {
  char drive = resolved_.listingDrive;
  uint32_t serial = 0;
  if (settings_.showSerialNumber && !dos_.VolumeSerial(drive, serial)) serial = 0;
  if (!settings_.noVolumeLabel && !settings_.noHeader) {
    std::string label;
    platform::FindState state;
    platform::FindRecord record;
    if (dos_.FindFirst(std::string(1, drive) + ":\\*.*", platform::kAttrVolume, state, record) ==
        platform::kErrNone) {
      for (char c : record.name) {
        if (c != '.') label += c;
      }
    }
    Line(" Volume " + language_.Text(MsgIn) + " " + language_.Text(MsgDrive) + " " + drive + " " +
         (label.empty() ? language_.Text(MsgHasNoLabel) : language_.Text(MsgIs) + " " + label));
  }
  if (settings_.showSerialNumber && serial != 0) {
    Line(" Volume " + TitleCase(language_.Text(MsgSerialNumber)) + " " + language_.Text(MsgIs) +
         " " + HexText(serial >> 16, 4, '0') + "-" + HexText(serial & 0xFFFF, 4, '0'));
  }
}

void Run::List() {
  // Own names are read only for the listings that show them.
  if (settings_.showLongNames || specs_.table().UsesOwnNames()) dos_.KeepLongNames(true);
  auto countLine = [this] { CountLine(); };
  ListingContext context{console_, settings_, country_, language_, geometry_, counters_, countLine};
  context.colours = &colours_;
  EntryLineWriter lines(context);
  FrameWriter frame(context, dos_);
  chain_ = std::make_unique<inspect::CommentChain>(dos_, console_, settings_, country_, language_,
                                                   lines);
  inspect::CommentChain& chain = *chain_;
  auto filter = [this](uint8_t attr, int64_t size, uint32_t time) {
    return PassesFilters(settings_, attr, size, time);
  };
  DirectoryLister lister(dos_, console_, settings_, specs_.table(), lines, frame, counters_, chain, filter,
                         SortWith(settings_.sortOrder));
  ErasedListing erased{dos_, console_, settings_, language_, specs_.table(), lines, counters_, filter};
  lister.SetErasedLister(
      [&erased](const std::string& listingPath) { ListErasedEntries(listingPath, erased); });
  MakePlainLines(lines, lister);
  std::function<void(std::string)> listOne = [&](std::string path) {
    // A host name typed for a file stands for the entry of that name in every directory of a
    // walk, whatever 8.3 name it has there.
    if (settings_.walkSubdirectories) specs_.EnterDirectory(dos_, PathDirectory(path));
    // The sizes that /AST, /FF and /ASF round to are those of the disk that holds this
    // directory: a walk may cross into another file system.
    if (settings_.actualSpaceTotals || settings_.fullFooter || settings_.actualSpaceFiles) {
      geometry_ = ReadDirectoryGeometry(dos_, SplitPath(path).dir);
    }
    if (settings_.lowerCaseNames) path = LowerText(path);
    lister.ListDirectory(path);
    frame.WriteFooter(resolved_.listingDrive, lister.listingDir());
  };
  std::string listingPath = dos_.FullPath(resolved_.listingPath);
  if (listingPath.empty()) listingPath = resolved_.listingPath;
  if (settings_.walkSubdirectories) {
    ListTree(listingPath, listOne);
  } else {
    listOne(listingPath);
  }
  dos_.MakeEntryLines(nullptr);
}

void Run::MakePlainLines(const EntryLineWriter& lines, DirectoryLister& lister) {
  // A listing that writes the lines of plain entries one after another as they come, and
  // nothing else for them, writes them as one maker makes them: where directories are read
  // ahead, and on this thread for the others.
  PlainLineForm form;
  bool counted = pager_ && pager_->CountsLines();
  if (!lines.PlainLines(form) || counted || !settings_.sortOrder.empty() ||
      settings_.showLongNames || settings_.showAttributes || specs_.table().UsesOwnNames()) {
    return;
  }
  auto maker = [form, settings = settings_](const platform::FindRecord& record, std::string& out) {
    bool directory = record.attr & platform::kAttrDirectory;
    int64_t size = directory ? -1 : record.size;
    if (!PassesFilters(settings, record.attr, size, record.time)) return false;
    if (!directory && inspect::ArchiveKindOf(PathExtension(record.name)) != 0) return false;
    if (inspect::CommentChain::MayLookInto(record)) return false;
    MakePlainLine(form, record.name, size, record.time, out);
    return true;
  };
  auto shared = std::make_shared<const platform::EntryLineMaker>(std::move(maker));
  dos_.MakeEntryLines(shared);
  lister.UseMadeLines(std::move(shared));
}

void Run::ListTree(const std::string& listingPath,
                   const std::function<void(std::string)>& listOne) {
  PathParts parts = SplitPath(listingPath);
  std::string dir = parts.dir;
  if (dir.size() > 1 && dir.back() == '\\' && dir.size() != 3) dir.pop_back();
  Walk walk(dos_);
  walk.RegisterExitStep();
  std::string current;
  for (bool more = walk.Start(dir, current); more;) {
    if (current.empty() || current.back() != '\\') current += '\\';
    listOne(current + parts.name + parts.ext);
    // Without a footer the last row of a directory may still be open; the next directory
    // must not continue it.
    if (console_.Column() != 0) Line("");
    more = walk.Next(current);
    if (more && !(settings_.noFooter && settings_.noHeader)) Line("");
  }
}

void Run::RunListing(const char* vlscmd) {
  CollectOptions(vlscmd);
  Validate();
  WriteHeaderLines();
  List();
}

}  // namespace

int RunVls(const std::vector<std::string>& commandLine, const std::vector<std::string>& hostWords,
           const char* vlscmd, platform::Console& console, platform::Dos& dos) {
  int code = 0;
  // Why the run could not go on, for standard error once the screen is the user's again.
  std::string errorLine;
  auto endedBy = [&](const RunExit& exit) {
    code = exit.code;
    if (errorLine.empty()) errorLine = exit.standardError;
  };
  auto outOfMemory = [&] {
    code = 1;
    if (errorLine.empty()) errorLine = kNotEnoughMemoryText;
  };
  // The run outlives the exit steps, which may still reach into it.
  Run run(commandLine, hostWords, console, dos);
  try {
    run.StartUp();
    run.RunListing(vlscmd);
  } catch (const RunExit& exit) {
    endedBy(exit);
    try {
      for (const auto& line : exit.lines) {
        console.Write(line);
        console.EndLine();
      }
    } catch (const RunExit& more) {
      endedBy(more);
    } catch (const std::bad_alloc&) {
      outOfMemory();
    }
  } catch (const std::bad_alloc&) {
    outOfMemory();
  }
  platform::RunExitSteps();
  try {
    // Whatever ended the run, its output ends with a line end, in the terminal's own colours.
    console.SetAttribute(platform::Console::kStartAttribute);
    if (console.Column() != 0) console.EndLine();
    console.Flush();
  } catch (const RunExit& exit) {
    endedBy(exit);
  } catch (const std::bad_alloc&) {
    outOfMemory();
  }
  if (!errorLine.empty()) platform::WriteStandardError(errorLine);
  return code;
}

}  // namespace vls
