#pragma once
// Work that must be undone at every end of the run: a normal end, an error exit, the stop key
// or a signal. Steps run newest first.
#include <functional>

namespace vls::platform {

// Registers a step for the ordinary ends of the run.
void RegisterExitStep(std::function<void()> step);
// Registers a restore that must also run when a signal ends the run; it must be
// async-signal-safe (tcsetattr, write). It runs on the ordinary ends as well.
void RegisterSignalRestore(void (*restore)());
// Registers a step for a signal's end of the run only, run before the signal restores; it must
// be async-signal-safe.
void RegisterSignalOnlyStep(void (*step)());
// Runs every registered step once, newest first; later calls do nothing.
void RunExitSteps();
// SIGINT, SIGTERM and SIGHUP run the signal restores and end the run with exit code 1;
// SIGPIPE is ignored, so that a closed pipe shows up as a failed write.
void InstallSignalHandlers();

}  // namespace vls::platform
