#pragma once
// The spine of the run: start-up, the options, their checks, the header lines, and one
// directory or a whole tree, each with its footer.
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/dos.h"

namespace vls {

// Runs the lister on the command-line words (without the program name) and the value of
// VLSCMD (nullptr when unset). Returns the exit code; everything it writes goes to `console`.
int RunVls(const std::vector<std::string>& commandLine, const char* vlscmd,
           platform::Console& console, platform::Dos& dos);

}  // namespace vls
