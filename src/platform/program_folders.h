#pragma once
// Where the program looks for a data file that is named without a path and is not in the
// current directory: the folder that holds the program itself, the user's configuration folder
// and the folder the install put its data in.
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"

namespace vls::platform {

// In the order they are tried: the program's own folder, $XDG_CONFIG_HOME/vls (or
// ~/.config/vls), the installed data folder, and share/vls beside the program's folder (an
// install moved to another prefix).
std::vector<std::string> ProgramDataFolders();

// Opens the regular file `name` (code page 437, in any letter case, no path) in the first of
// `folders` that holds it; nullptr when none does.
std::unique_ptr<File> OpenInFolders(const std::vector<std::string>& folders,
                                    const std::string& name);

}  // namespace vls::platform
