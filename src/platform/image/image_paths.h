#pragma once
// The current directory and the paths of one image drive, which every kind of image serves
// alike: a DOS path is brought to its components against the current directory, upper-cased as
// DOS keeps names, and followed from the root one directory at a time. How a directory names
// its subdirectories is the image's own business, asked for through a step function.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/alias.h"
#include "platform/dos.h"
#include "platform/dos_path.h"
#include "platform/fcb_match.h"

namespace vls::platform {

// `Dir` is what the image identifies a directory by (a cluster, an extent).
template <typename Dir>
class ImagePaths {
 public:
  // A path brought to its directories: the names along it as the image spells them and the
  // directory of each level, the root first.
  struct Located {
    std::vector<std::string> names;
    std::vector<Dir> dirs;
  };

  ImagePaths(char letter, Dir root) : letter_(letter) { lastFound_.dirs.assign(1, root); }

  char letter() const { return letter_; }
  // True when `drive` (any case) is this drive.
  bool IsDrive(char drive) const { return (drive & ~0x20) == letter_; }

  // The components of a DOS path against the current directory, in upper case; false for a
  // path on another drive.
  bool Components(const std::string& path, std::vector<std::string>& parts) const {
    DosPath parsed = ParseDosPath(path);
    if (parsed.drive != 0 && parsed.drive != letter_) return false;
    parts = ApplyParts(parsed.absolute ? std::vector<std::string>() : cwd_, parsed.parts);
    for (std::string& part : parts) part = UpperDosName(part);
    return true;
  }

  // Follows `parts` from the root, every one a directory, through `step(dir, part, name,
  // child)`, which finds the subdirectory `part` names in `dir` and gives its name as the
  // image spells it; false when one is missing, `out` then holding as much of the path as was
  // found. A listing names the same directory many times over (its search, its description
  // files, the walk), so the directories found last are taken up where `parts` agrees.
  template <typename Step>
  bool Resolve(const std::vector<std::string>& parts, Located& out, Step&& step) {
    size_t known = 0;
    while (known < parts.size() && known < lastParts_.size() && parts[known] == lastParts_[known]) {
      ++known;
    }
    out.names.assign(lastFound_.names.begin(), lastFound_.names.begin() + known);
    out.dirs.assign(lastFound_.dirs.begin(), lastFound_.dirs.begin() + known + 1);
    bool found = true;
    for (size_t i = known; i < parts.size(); ++i) {
      std::string name;
      Dir child{};
      if (!step(out.dirs.back(), parts[i], name, child)) {
        found = false;
        break;
      }
      out.names.push_back(std::move(name));
      out.dirs.push_back(child);
    }
    lastParts_.assign(parts.begin(), parts.begin() + out.names.size());
    lastFound_ = out;
    return found;
  }

  // The directory that holds the entry `path` names, and the entry's name (its last
  // component, upper case); false for another drive, a path of no components, wildcards in
  // the name, or a directory on the way that is missing.
  template <typename Step>
  bool LocateEntry(const std::string& path, Located& dir, std::string& name, Step&& step) {
    std::vector<std::string> parts;
    if (!Components(path, parts) || parts.empty()) return false;
    name = std::move(parts.back());
    parts.pop_back();
    return !HasWildcards(name) && Resolve(parts, dir, step);
  }

  // The directory a search `pattern` searches, and the pattern's last part as typed: kErrNone,
  // kErrInvalidDrive for another drive, kErrPathNotFound where a directory on the way is
  // missing.
  template <typename Step>
  int LocatePattern(const std::string& pattern, Located& dir, std::string& last, Step&& step) {
    std::string dirText;
    SplitLastPart(pattern, dirText, last);
    std::vector<std::string> parts;
    if (!Components(dirText, parts)) return kErrInvalidDrive;
    return Resolve(parts, dir, step) ? kErrNone : kErrPathNotFound;
  }

  bool CurrentDirectory(char drive, std::string& out) const {
    if (!IsDrive(drive)) return false;
    out = DosPathText(letter_, cwd_);
    return true;
  }

  template <typename Step>
  bool ChangeDirectory(const std::string& path, Step&& step) {
    std::vector<std::string> parts;
    Located located;
    if (!Components(path, parts) || !Resolve(parts, located, step)) return false;
    cwd_ = std::move(located.names);
    return true;
  }

  // The absolute form of `path`; the directories that exist take the names the image gives
  // them.
  template <typename Step>
  std::string FullPath(const std::string& path, Step&& step) {
    std::vector<std::string> parts;
    if (!Components(path, parts)) return {};
    Located located;
    Resolve(parts, located, step);
    std::copy(located.names.begin(), located.names.end(), parts.begin());
    return DosPathText(letter_, parts);
  }

 private:
  char letter_;
  std::vector<std::string> cwd_;
  // The path resolved last, as far as it was found.
  std::vector<std::string> lastParts_;
  Located lastFound_;
};

}  // namespace vls::platform
