#include "present/info.h"

#include "present/packed_text.h"
#include "util/run_exit.h"

namespace vls {
namespace {

constexpr const char kCurrentAsOf[] = "Current as of 6/91";

}  // namespace

void HandleInfoOptions(platform::Console& console, const OutputMode& mode, const TitleData& title,
                       const std::function<bool(const std::string&)>& paramPresent) {
  if (paramPresent("/INFO")) {
    ReattachOutput(console, mode);
    TitleLineWithGap(console, mode, title, kCurrentAsOf, true);
    PrintPackedPage(console, kInfoText, 1);
    throw RunExit{{}, 0};
  }
  if (paramPresent("/ORDER")) {
    ReattachOutput(console, mode);
    if (!mode.outputRedirected) {
      TitleLine(console, mode, title, kCurrentAsOf, true);
      // The form itself goes out as a plain stream, as it would to a printer.
      console.UsePlainStream();
    }
    PrintPackedPage(console, kInfoText, 2);
    throw RunExit{{}, 0};
  }
}

}  // namespace vls
