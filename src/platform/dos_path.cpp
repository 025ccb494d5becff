/*
 * Works on path text alone: no disk is looked at and no current directory is known here. A path is
 * parsed into components, these are applied to a root-based directory, and the result is joined
 * into text again. Splitting off the last component bypasses parsing and keeps the separators as
 * typed.
 */
#include "platform/dos_path.h"

namespace vls::platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasDrive(std::string_view path) {
  if (path.size() < 2 || path[1] != ':') return false;
  char c = path[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

DosPath ParseDosPath(std::string_view path) {
  DosPath out;
  if (HasDrive(path)) {
    // Clearing bit 0x20 turns 'c' (0x63) into 'C' (0x43); it suits letters only, which HasDrive
    // has made sure of.
    out.drive = static_cast<char>(path[0] & ~0x20);
    path.remove_prefix(2);
  }
  out.absolute = !path.empty() && IsSeparator(path[0]);
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    // Doubled or trailing separators give end == start and add nothing, so "a//b" yields "a" and
    // "b".
    if (end > start) out.parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::vector<std::string> ApplyParts(std::vector<std::string> base,
                                    const std::vector<std::string>& parts) {
  for (const std::string& part : parts) {
    if (part == ".") continue;
    if (part == "..") {
      if (!base.empty()) base.pop_back();
      continue;
    }
    base.push_back(part);
  }
  return base;
}

std::string DosPathText(char drive, const std::vector<std::string>& parts) {
  std::string out{drive, ':', '\\'};
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '\\';
    out += parts[i];
  }
  return out;
}

void SplitLastPartView(std::string_view path, std::string_view& dir, std::string_view& last) {
  size_t cut = HasDrive(path) ? 2 : 0;
  // Stopping at `cut` leaves "C:" in `dir` when no separator follows.
  for (size_t i = path.size(); i > cut; --i) {
    if (IsSeparator(path[i - 1])) {
      cut = i;
      break;
    }
  }
  dir = path.substr(0, cut);
  last = path.substr(cut);
}

void SplitLastPart(std::string_view path, std::string& dir, std::string& last) {
  std::string_view dirView, lastView;
  SplitLastPartView(path, dirView, lastView);
  dir = std::string(dirView);
  last = std::string(lastView);
}

}  // namespace vls::platform
