#pragma once
// DOS paths taken apart and put together again: "C:\WORK\*.*", "D:SUB", "..\OTHER",
// "\", with "/" accepted beside "\". No length limit applies.
#include <string>
#include <string_view>
#include <vector>

namespace vls::platform {

// A DOS path split into its drive, whether it starts at the root, and its components.
struct DosPath {
  char drive = 0;                  // upper-case letter, 0 when the path names none
  bool absolute = false;           // starts with "\" (or "/") after the drive
  std::vector<std::string> parts;  // components as given, empty ones dropped
};

// Splits `path`; "C:" counts as a drive only with a letter in front of the colon.
DosPath ParseDosPath(std::string_view path);

// Applies `parts` to the directory `base` (components from the root): "." stays, ".." goes
// up one level and never above the root, anything else goes down.
std::vector<std::string> ApplyParts(std::vector<std::string> base,
                                    const std::vector<std::string>& parts);

// "C:\DIR\SUB" for a drive and root-based components; "C:\" for the root.
std::string DosPathText(char drive, const std::vector<std::string>& parts);

// Splits off the last component: `dir` is everything before it, separator included (or the
// drive and colon), `last` the rest. "C:\A\*.*" -> "C:\A\" and "*.*"; "C:X" -> "C:" and "X".
void SplitLastPart(std::string_view path, std::string& dir, std::string& last);
// The same, as views of `path`.
void SplitLastPartView(std::string_view path, std::string_view& dir, std::string_view& last);

}  // namespace vls::platform
