#pragma once
// The one way a run ends early: whoever decides that the run is over throws RunExit, and main
// writes its lines, runs the exit steps and leaves with its code.
#include <string>
#include <vector>

namespace vls {

struct RunExit {
  std::vector<std::string> lines;  // code page 437 text; each is followed by a line end
  int code = 1;
};

}  // namespace vls
