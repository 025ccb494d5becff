#pragma once
// The spine of the run: start-up, the options, their checks, the header lines, and one
// directory or a whole tree, each with its footer.
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/terminal/console.h"

namespace vls {

// Runs the lister on the command-line words (without the program name, in code page 437)
// and the value of VLSCMD (nullptr when unset). `hostWords` are the same words as the host
// gave them (UTF-8), for the words that name host paths and host names. Returns the exit
// code; everything it writes goes to `console`.
int RunVls(const std::vector<std::string>& commandLine, const std::vector<std::string>& hostWords,
           const char* vlscmd, platform::Console& console, platform::Dos& dos);

}  // namespace vls
