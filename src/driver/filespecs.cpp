#include "driver/filespecs.h"

#include "util/run_exit.h"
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
  table_.count += 1;
}

void FileSpecs::UseShortName(platform::Dos& dos, int index, std::string& spec,
                             const std::string& folder) {
  const std::string& typed = typed_[index];
  if (typed.empty() || HasWildcard(spec)) return;
  size_t at = LastComponentAt(spec);
  std::string dir = at == 0 ? folder : spec.substr(0, at);
  std::string host = typed.substr(LastComponentAt(typed));
  byHostName_[index] = {host, spec.substr(at)};
  std::string name = dos.ShortNameOf(dir, host);
  if (!name.empty()) spec = spec.substr(0, at) + name;
}

void FileSpecs::EnterDirectory(platform::Dos& dos, const std::string& dir) {
  for (int i = 0; i < table_.count; ++i) {
    const HostNamed& named = byHostName_[i];
    if (named.host.empty()) continue;
    std::string name = dos.ShortNameOf(dir, named.host);
    if (name.empty()) name = named.dosReading;
    name += i == 0 ? FirstNameCompletion(name) : LaterNameCompletion(name);
    table_.specs[i] = name.substr(0, kMaxSpec);
  }
}

void FileSpecs::AddSpecWord(const std::string& word, const std::string& typed) {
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
  std::string p = table_.specs[0];
  if (p.size() == 2 && p[1] == ':') {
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
  table_.specs[0] = (parts.name + parts.ext).substr(0, kMaxSpec);
  for (int i = 1; i < table_.count; ++i) {
    // A later file specification with a folder of its own is refused by CheckLaterSpecs.
    std::string& spec = table_.specs[i];
    if (LastComponentAt(spec) == 0) UseShortName(dos, i, spec, parts.dir);
  }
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
    spec += LaterNameCompletion(spec);
  }
}

}  // namespace vls
