#pragma once
// /INFO and /ORDER: the information page and the order form, answered before any option is
// parsed.
#include <functional>
#include <string>

#include "platform/terminal/console.h"
#include "present/title.h"

namespace vls {

// Writes the page that /INFO or /ORDER asks for and ends the run with exit code 0; returns
// when neither is one of the command-line words (`paramPresent` tells).
void HandleInfoOptions(platform::Console& console, const OutputMode& mode, const TitleData& title,
                       const std::function<bool(const std::string&)>& paramPresent);

}  // namespace vls
