#include "driver/filespecs.h"

#include <algorithm>

#include "platform/alias.h"
#include "platform/cp437.h"
#include "util/run_exit.h"
#include "util/shell_match.h"
#include "util/text.h"

namespace vls {
namespace {

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// A name pattern keeps at most this many characters. The first file specification may carry a
// path, which is as long as the host allows; only its name pattern is held to this.
constexpr size_t kMaxSpec = 79;

// Where the last component of a DOS path starts: after its last "\" or drive colon.
size_t LastComponentAt(const std::string& path) {
  size_t at = path.find_last_of("\\:");
  return at == std::string::npos ? 0 : at + 1;
}

// True when the pattern `part` (the name or the extension of a pattern) could be part of an
// 8.3 name: at most `longest` characters that DOS allows in a name or "?", and nothing after
// a "*".
bool DosPatternPart(const std::string& part, size_t longest) {
  if (part.size() > longest) return false;
  size_t star = part.find('*');
  if (star != std::string::npos && star + 1 != part.size()) return false;
  for (char c : part) {
    if (c != '*' && c != '?' && !platform::IsShortNameChar(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

// True when the last component of a file specification, as typed (UTF-8), is a pattern that no
// 8.3 name can mean: a part longer than 8 or 3 characters, a second dot, anything after a "*"
// in the same part, a character DOS does not allow in a name (sets in brackets, blanks, any
// character code page 437 lacks). Such a pattern selects entries by their own names.
bool IsHostPattern(const std::string& typed) {
  if (!HasShellWildcard(typed)) return false;
  std::string cp437 = platform::Utf8ToCp437(typed);
  if (platform::Cp437ToUtf8(cp437) != typed) return true;
  size_t dot = cp437.find('.');
  std::string name = cp437.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : cp437.substr(dot + 1);
  if (ext.find('.') != std::string::npos || name.empty()) return true;
  return !DosPatternPart(name, 8) || !DosPatternPart(ext, 3);
}

// The last component of a word as typed, after its last "/", "\" or drive colon.
std::string TypedLastComponent(const std::string& typed) {
  size_t at = typed.find_last_of("/\\:");
  return at == std::string::npos ? typed : typed.substr(at + 1);
}

// What completes the first file specification's name when it names no directory: a bare name is
// a prefix, a short extension one too.
std::string FirstNameCompletion(const std::string& name) {
  PathParts parts = SplitPath(name);
  if (parts.ext.empty()) return "*.*";
  return parts.ext.size() < 4 ? "*" : "";
}

// What completes a later file specification's name.
std::string LaterNameCompletion(const std::string& name) {
  PathParts parts = SplitPath(name);
  if (parts.ext.empty()) return !HasWildcard(parts.name) && parts.name.size() < 8 ? "*.*" : ".*";
  return parts.ext.size() < 4 ? "*" : "";
}

}  // namespace

void FileSpecs::Store(const std::string& word, bool negated, const std::string& typed) {
  table_.specs[table_.count] = table_.count == 0 ? word : word.substr(0, kMaxSpec);
  table_.negated[table_.count] = negated;
  typed_[table_.count] = typed;
  std::string last = TypedLastComponent(typed);
  table_.hostPatterns[table_.count] = IsHostPattern(last) ? last : std::string();
  table_.count += 1;
}

void FileSpecs::UseShortName(platform::Dos& dos, int index, std::string& spec,
                             const std::string& folder) {
  const std::string& typed = typed_[index];
  if (typed.empty() || HasWildcard(spec) || !table_.hostPatterns[index].empty()) return;
  size_t at = LastComponentAt(spec);
  std::string dir = at == 0 ? folder : spec.substr(0, at);
  std::string host = typed.substr(LastComponentAt(typed));
  byHostName_[index] = {host, spec.substr(at)};
  std::string name = dos.ShortNameOf(dir, host);
  if (!name.empty()) spec = spec.substr(0, at) + name;
}

void FileSpecs::EnterDirectory(platform::Dos& dos, std::string_view dir) {
  for (int i = 0; i < table_.count; ++i) {
    const HostNamed& named = byHostName_[i];
    if (named.host.empty()) continue;
    std::string name = dos.ShortNameOf(std::string(dir), named.host);
    if (name.empty()) name = named.dosReading;
    name += i == 0 ? FirstNameCompletion(name) : LaterNameCompletion(name);
    table_.specs[i] = name.substr(0, kMaxSpec);
  }
}

void FileSpecs::AddToRow(const HostEntryWord* entry) {
  // A row is every name the command line gives, and all of them are names of one folder.
  if (entry == nullptr || entry->folder != lastEntry_.folder || table_.count != 1 ||
      table_.negated[0]) {
    throw RunExit{{TitleCase(language_.Text(MsgError)) +
                   ": Quote the pattern so that the shell leaves it to VLS, as in vls '*.zip'"},
                  1};
  }
  if (row_.empty()) row_.push_back(lastEntry_.name);
  row_.push_back(entry->name);
}

void FileSpecs::AddSpecWord(const std::string& word, const std::string& typed,
                            const HostEntryWord* entry) {
  if (!row_.empty()) {
    // Every word after a row has begun must be one more of its names, conjunctions included.
    AddToRow(entry);
    return;
  }
  if (!state_.expectingSpec && lastNamesEntry_ && entry != nullptr && word != "AND" &&
      word != "BUT") {
    AddToRow(entry);
    return;
  }
  if (!state_.expectingSpec && (word == "AND" || word == "BUT")) {
    if (table_.count == FileSpecTable::kMaxSpecs) {
      throw RunExit{{"Sorry, a maximum of 8 file specifications may be given."}, 1};
    }
    state_.expectingSpec = true;
    return;
  }
  if (state_.expectingSpec && !state_.notPending && word == "NOT") {
    state_.notPending = true;
    return;
  }
  if (!state_.expectingSpec) {
    const Language& l = language_;
    std::string e = l.Text(MsgAccentE);
    throw RunExit{
        {"", TitleCase(l.Text(MsgError) + ": " + l.Text(MsgFile)) + " sp" + e + "cifications " +
                 l.Text(MsgLike) + " " + word + " " + l.Text(MsgMustBe) + " s" + e + "parations " +
                 l.Text(MsgBy) + " ANDs " + l.Text(MsgOr) + " BUTs."},
        1};
  }
  Store(word, state_.notPending, typed);
  lastNamesEntry_ = entry != nullptr;
  if (entry != nullptr) lastEntry_ = *entry;
  state_.expectingSpec = false;
  state_.notPending = false;
  state_.noSpecGiven = false;
}

void FileSpecs::Close() {
  if (state_.notPending) {
    Store("NOT", false, "");
    state_.notPending = false;
  } else if (state_.expectingSpec && !state_.noSpecGiven) {
    throw RunExit{{"", "Mistake: Last conjunction (but or and) given without a filespec after it."},
                  1};
  }
  if (table_.count == 0) Store("*.*", false, "");
}

ResolvedPath FileSpecs::ResolveFirstSpec(platform::Dos& dos) {
  ResolvedPath out;
  char current = dos.CurrentDrive();
  if (!dos.CurrentDirectory(current, out.startDirectory)) {
    FatalError(language_, language_.Text(MsgErrorReadingDrive));
  }
  if (!row_.empty()) return ResolveRow(current, out);
  std::string p = table_.specs[0];
  const std::string& hostPattern = table_.hostPatterns[0];
  if (!hostPattern.empty()) {
    // Matched by the shell's rules as it stands: nothing completes it.
  } else if (p.size() == 2 && p[1] == ':') {
    p += "*.*";
  } else if (HasWildcard(p)) {
    if (SplitPath(p).ext.empty()) p += ".*";
  } else if (p == "\\") {
    p = "\\*.*";
  } else if (!p.empty() && p.back() == '\\') {
    p += "*.*";
  } else {
    UseShortName(dos, 0, p, "");
    platform::FindState state;
    platform::FindRecord record;
    if (!p.empty() && dos.FindFirst(p + "\\*.*", 0x37, state, record) == platform::kErrNone) {
      p += "\\*.*";
      byHostName_[0] = {};
    } else {
      p += FirstNameCompletion(p.substr(LastComponentAt(p)));
    }
  }
  if (p.size() >= 2 && p[1] == ':') {
    out.listingDrive = UpperText(p.substr(0, 1))[0];
  } else {
    out.listingDrive = current;
    p = std::string(1, current) + ":" + p;
  }
  PathParts parts = SplitPath(p);
  out.listingPath = parts.dir + "*.*";
  table_.specs[0] = hostPattern.empty() ? (parts.name + parts.ext).substr(0, kMaxSpec)
                                        : platform::Utf8ToCp437(hostPattern).substr(0, kMaxSpec);
  for (int i = 1; i < table_.count; ++i) {
    // A later file specification with a folder of its own is refused by CheckLaterSpecs.
    std::string& spec = table_.specs[i];
    if (LastComponentAt(spec) == 0) UseShortName(dos, i, spec, parts.dir);
  }
  return out;
}

ResolvedPath FileSpecs::ResolveRow(char current, ResolvedPath& out) {
  // The first name's folder is the one listed; a name that is a folder is an entry of it, not
  // a folder to list.
  std::string first = table_.specs[0];
  if (first.size() > 3 && first.back() == '\\') first.pop_back();
  std::string dir = first.substr(0, LastComponentAt(first));
  if (dir.size() >= 2 && dir[1] == ':') {
    out.listingDrive = UpperText(dir.substr(0, 1))[0];
  } else {
    out.listingDrive = current;
    dir = std::string(1, current) + ":" + dir;
  }
  out.listingPath = dir + "*.*";
  table_.specs[0] = platform::Utf8ToCp437(row_[0]).substr(0, kMaxSpec) + " ...";
  table_.negated[0] = false;
  table_.hostPatterns[0].clear();
  byHostName_[0] = {};
  std::vector<std::string> names = row_;
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  table_.ownNames = std::move(names);
  return out;
}

void FileSpecs::CheckLaterSpecs() {
  table_.allNegated = true;
  for (int i = 0; i < table_.count; ++i) {
    if (!table_.negated[i]) table_.allNegated = false;
  }
  for (int i = 1; i < table_.count; ++i) {
    std::string& spec = table_.specs[i];
    PathParts parts = SplitPath(spec);
    if (parts.dir.find_first_of("\\:") != std::string::npos) {
      throw RunExit{{"VLS can't interpret your filespecs.",
                     "When giving more than one filespec, only the first one can have",
                     "a different pathname; the other filespecs will use the path of the",
                     "first filespec listed.  Example: vls c:\\vane\\*.exe and *.com and *.bat"},
                    1};
    }
    if (table_.hostPatterns[i].empty()) {
      spec += LaterNameCompletion(spec);
    } else {
      spec = platform::Utf8ToCp437(table_.hostPatterns[i]).substr(0, kMaxSpec);
    }
  }
}

}  // namespace vls
