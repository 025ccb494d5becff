#pragma once
// The one way a run ends early: whoever decides that the run is over throws RunExit, and main
// writes its lines, runs the exit steps and leaves with its code.
#include <string>
#include <utility>
#include <vector>

namespace vls {

struct RunExit {
  RunExit(std::vector<std::string> exitLines = {}, int exitCode = 1, std::string errorLine = {})
      : lines(std::move(exitLines)), code(exitCode), standardError(std::move(errorLine)) {}

  std::vector<std::string> lines;  // code page 437 text; each is followed by a line end
  int code = 1;
  // A line for standard error, written after the exit steps: why the run could not go on
  // (a write that failed, descriptors or memory run out), in the system's own words (UTF-8).
  // Empty for every end that the listing itself reports.
  std::string standardError;
};

// The line for standard error when memory runs out, wherever that happens.
inline constexpr const char* kNotEnoughMemoryText = "vls: not enough memory";

}  // namespace vls
