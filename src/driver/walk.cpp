#include "driver/walk.h"

#include <array>
#include <string_view>

#include "platform/exit_steps.h"

namespace vls {

namespace {

constexpr uint8_t kSubdirectoryMask = platform::kAttrDirectory | platform::kAttrHidden;

// "C:\" + "SUB" is "C:\SUB"; "C:\A" + "SUB" is "C:\A\SUB", into `out`, whose room is kept.
void JoinPathInto(const std::string& dir, std::string_view name, std::string& out) {
  out.assign(dir);
  if (dir.empty() || (dir.back() != '\\' && dir.back() != ':')) out += '\\';
  out += name;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  std::string path;
  JoinPathInto(dir, name, path);
  return path;
}

char DriveOf(const std::string& path) {
  bool hasDrive = path.size() >= 2 && path[1] == ':' &&
                  ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (!hasDrive) return 0;
  return path[0] >= 'a' ? static_cast<char>(path[0] - 32) : path[0];
}

}  // namespace

struct Walk::State {
  explicit State(platform::Dos& d) : dos(d) {}

  // The search at level k runs in the directory of level k - 1 and finds the directory of
  // level k; level 1 is the start directory and has no search. A directory that could not be
  // entered is still handed out, so that the listing reports it, but is not searched.
  struct Level {
    platform::FindState search;
    std::string path;
    bool entered = false;
  };

  platform::Dos& dos;
  std::array<Level, kMaxLevel + 1> levels;
  int level = 0;
  std::string savedDefault;
  std::string savedWalkDrive;
  std::string pattern;  // the search SearchFirst begins
  int status = platform::kErrNone;

  bool Active() const { return !savedDefault.empty() || !savedWalkDrive.empty(); }

  void Restore() {
    if (!savedWalkDrive.empty()) dos.ChangeDirectory(savedWalkDrive);
    if (!savedDefault.empty()) dos.ChangeDirectory(savedDefault);
    savedWalkDrive.clear();
    savedDefault.clear();
  }

  // A record the search at level k found is walked when it is a real subdirectory: not "." or
  // "..", not a file, and not reached through a link, which could lead back up the tree.
  bool Walkable(int k, const platform::FindRecord& r) {
    if (r.name.empty() || r.name[0] == '.') return false;
    if (!(r.attr & platform::kAttrDirectory)) return false;
    bool linked;
    if (platform::Dos::FoundLinked(levels[k].search, linked)) return !linked;
    return !dos.IsLinkedDirectory(JoinPath(levels[k - 1].path, r.name));
  }

  // Skips results until a walkable subdirectory or the end; `status` holds the outcome.
  void SkipToSubdirectory(int k, platform::FindRecord& found) {
    while (status == platform::kErrNone && !Walkable(k, found)) {
      status = dos.FindNext(levels[k].search, found);
    }
  }

  void SearchFirst(int k, platform::FindRecord& found) {
    levels[k].search = {};
    JoinPathInto(levels[k - 1].path, "*.*", pattern);
    status = dos.FindSubdirectories(pattern, kSubdirectoryMask, levels[k].search, found);
    SkipToSubdirectory(k, found);
  }

  void SearchNext(int k, platform::FindRecord& found) {
    status = dos.FindNext(levels[k].search, found);
    SkipToSubdirectory(k, found);
  }

  bool SaveDirectories(const std::string& startDir);
  bool Start(const std::string& startDir, std::string& listingPath);
  bool Next(std::string& listingPath);
};

bool Walk::State::SaveDirectories(const std::string& startDir) {
  char defaultDrive = dos.CurrentDrive();
  if (!dos.CurrentDirectory(defaultDrive, savedDefault)) {
    savedDefault.clear();
    return false;
  }
  char walkDrive = DriveOf(startDir);
  if (walkDrive != 0 && walkDrive != defaultDrive) {
    std::string driveOnly{walkDrive, ':'};
    if (!dos.ChangeDirectory(driveOnly) || !dos.CurrentDirectory(walkDrive, savedWalkDrive)) {
      Restore();
      return false;
    }
  } else {
    savedWalkDrive.clear();
  }
  return true;
}

bool Walk::State::Start(const std::string& startDir, std::string& listingPath) {
  if (Active()) Restore();
  status = platform::kErrPathNotFound;
  std::string dir = startDir.empty() ? "." : startDir;
  if (!SaveDirectories(dir)) return false;
  if (!dos.ChangeDirectory(dir)) {
    Restore();
    return false;
  }
  char walkDrive = DriveOf(dir);
  if (walkDrive == 0) walkDrive = dos.CurrentDrive();
  std::string start;
  if (!dos.CurrentDirectory(walkDrive, start)) {
    Restore();
    return false;
  }
  level = 1;
  levels[1].search = {};
  levels[1].path = start;
  levels[1].entered = true;
  listingPath = start;
  status = platform::kErrNone;
  return true;
}

bool Walk::State::Next(std::string& listingPath) {
  if (!Active() || level < 1) return false;
  platform::FindRecord found;
  ++level;
  if (level <= kMaxLevel && levels[level - 1].entered) {
    SearchFirst(level, found);
  } else {
    status = platform::kErrNoMoreFiles;
  }
  while (status != platform::kErrNone && level != 1) {
    // The search of this level is over; what it holds of its directory goes with it.
    if (level <= kMaxLevel) levels[level].search = {};
    if (--level == 1) break;
    // The searches name their directories in full, so a parent that cannot be changed back
    // to (removed meanwhile) still gives its remaining subdirectories.
    dos.ChangeDirectory(levels[level - 1].path);
    SearchNext(level, found);
  }
  if (status != platform::kErrNone) {
    Restore();
    return false;
  }
  std::string& path = levels[level].path;
  JoinPathInto(levels[level - 1].path, found.name, path);
  levels[level].entered = dos.ChangeDirectory(path);
  listingPath = path;
  return true;
}

Walk::Walk(platform::Dos& dos) : state_(std::make_shared<State>(dos)) {}

Walk::~Walk() {
  if (state_->Active()) state_->Restore();
}

void Walk::RegisterExitStep() {
  std::weak_ptr<State> weak = state_;
  platform::RegisterExitStep([weak] {
    if (auto state = weak.lock(); state && state->Active()) state->Restore();
  });
}

bool Walk::Start(const std::string& startDir, std::string& listingPath) {
  return state_->Start(startDir, listingPath);
}

bool Walk::Next(std::string& listingPath) { return state_->Next(listingPath); }

void Walk::RestoreDirectories() { state_->Restore(); }

bool Walk::Active() const { return state_->Active(); }

int Walk::Status() const { return state_->status; }

}  // namespace vls
