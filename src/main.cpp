// vls: lists a directory as DOS did, and looks inside the files it lists.
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "platform/cp437.h"
#include "platform/drives.h"
#include "platform/exit_steps.h"
#include "platform/terminal/console.h"
#include "util/run_exit.h"

int main(int argc, char** argv) {
  vls::platform::InstallSignalHandlers();
  std::string errorLine;
  try {
    std::vector<std::string> words, hostWords;
    for (int i = 1; i < argc; ++i) {
      hostWords.push_back(argv[i]);
      words.push_back(vls::platform::Utf8ToCp437(argv[i]));
    }
    vls::platform::Console console(vls::platform::Console::FromEnvironment());
    std::unique_ptr<vls::platform::Dos> dos = vls::platform::MakeDos();
    const char* vlscmd = std::getenv("VLSCMD");
    std::string vlscmdText = vlscmd ? vls::platform::Utf8ToCp437(vlscmd) : std::string();
    return vls::RunVls(words, hostWords, vlscmd ? vlscmdText.c_str() : nullptr, console, *dos);
  } catch (const vls::RunExit& exit) {
    // Before the run began: the drives could not be set up.
    errorLine = exit.standardError;
  } catch (const std::bad_alloc&) {
    errorLine = vls::kNotEnoughMemoryText;
  }
  vls::platform::RunExitSteps();
  if (!errorLine.empty()) vls::platform::WriteStandardError(errorLine);
  return 1;
}
