#pragma once
// The file specifications of the run as the command line gives them: the grammar of patterns
// joined by AND, BUT and NOT that fills the table, the completion of bare names, and the
// resolution of names typed as host names.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "present/messages.h"
#include "records/file_specs.h"

namespace vls {

// The grammar's state while words are parsed.
struct ParseState {
  bool expectingSpec = true;
  bool notPending = false;
  bool noSpecGiven = true;
};

// The existing entry of a host folder that a whole command-line word names, as each word of a
// shell's expansion of a pattern does.
struct HostEntryWord {
  std::string folder;  // the real host path of the folder that holds it
  std::string name;    // its host name there (UTF-8)
};

// What resolving the first file specification yields for the driver.
struct ResolvedPath {
  std::string listingPath;     // drive, directory and "*.*"
  char listingDrive = 'C';
  std::string startDirectory;  // the current directory of the current drive
};

class FileSpecs {
 public:
  explicit FileSpecs(const Language& language) : language_(language) {}

  // One upper-cased word that is not an option. `typed` is the same word as the user typed
  // it, in the host's UTF-8 and case, so that a name can be found by its host name; empty
  // when there is none. `entry` is the host entry the word names when it is a whole
  // command-line word that names one. Several such words in a row, of one folder, are what a
  // shell makes of a pattern: together they are all the names the run lists, and select exactly
  // those entries. Ends the run on a grammar error, and on such a row of several folders or
  // mixed with other specifications.
  void AddSpecWord(const std::string& word, const std::string& typed = {},
                   const HostEntryWord* entry = nullptr);
  // After the last word: a pending NOT becomes a file specification, a pending conjunction is
  // an error, and no file specification at all means "*.*".
  void Close();
  // Derives the listing path and drive from the first file specification and leaves only its
  // name pattern in the table. A last component without wildcards that names an entry by its
  // host name is first replaced by the entry's 8.3 name, in the first file specification and in
  // the later ones, which name entries of the listed directory.
  ResolvedPath ResolveFirstSpec(platform::Dos& dos);
  // Refuses later specifications with a drive or directory and completes their patterns.
  void CheckLaterSpecs();
  // Makes the specifications typed without wildcards name the entry of that host name in the
  // directory `dir` (a DOS path), which a tree walk lists next: the same host name has another
  // 8.3 name there, or none, and then the name as DOS reads it stands.
  void EnterDirectory(platform::Dos& dos, std::string_view dir);
  // True when the entry name passes the specifications; `erasedForm` for erased entries, whose
  // first character is lost.
  bool IsSelected(const std::string& name, bool erasedForm) const {
    return table_.Selects(name, erasedForm);
  }

  const FileSpecTable& table() const { return table_; }

 private:
  void Store(const std::string& word, bool negated, const std::string& typed);
  // Takes `entry` into the row of names a shell gave, or ends the run when it cannot be one.
  void AddToRow(const HostEntryWord* entry);
  // ResolveFirstSpec for a row of names: their folder is listed, and they select by name.
  ResolvedPath ResolveRow(char current, ResolvedPath& out);
  // Replaces the last component of `spec`, the file specification at `index`, by the 8.3 name of
  // the entry of its folder (or of `folder`, for a spec without one) that its typed form
  // names, when there is one.
  void UseShortName(platform::Dos& dos, int index, std::string& spec, const std::string& folder);

  // A file specification whose last component, typed without wildcards, may name an entry by its
  // host name.
  struct HostNamed {
    std::string host;        // the component as typed, in the host's UTF-8
    std::string dosReading;  // the component as DOS reads it
  };

  const Language& language_;
  FileSpecTable table_;
  std::array<std::string, FileSpecTable::kMaxSpecs> typed_;
  std::array<HostNamed, FileSpecTable::kMaxSpecs> byHostName_;
  ParseState state_;
  // The host entry the last stored file specification names, when it is a whole word that
  // names one; and the host names of a row of such words, once a second one followed it.
  bool lastNamesEntry_ = false;
  HostEntryWord lastEntry_;
  std::vector<std::string> row_;
};

}  // namespace vls
