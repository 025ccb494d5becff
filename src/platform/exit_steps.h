#pragma once
// Work that must be undone at every end of the run: a normal end, an error exit, the stop key
// or a signal. Steps run newest first. A stop of the run (Ctrl-Z, SIGTSTP) undoes the same
// work for the while the shell has the terminal, and does it again when the run goes on.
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
// Registers what a stop gives back to the shell before the process stops (`stop`, run newest
// first) and what the run takes up again once it is continued (`resume`, run oldest first;
// either may be null). Both must be async-signal-safe.
void RegisterStopSteps(void (*stop)(), void (*resume)());
// Runs every registered step once, newest first; later calls do nothing. A step that fails
// does not keep the others from running.
void RunExitSteps();
// SIGINT, SIGTERM and SIGHUP run the signal restores and end the run with exit code 1;
// SIGPIPE is ignored, so that a closed pipe shows up as a failed write. SIGTSTP stops the run
// as a terminal's stop key does, through the stop steps, and SIGCONT runs the resume steps.
// Memory that runs out where no one can catch it (a thread, a destructor) ends the run with
// the line of kNotEnoughMemoryText on standard error and exit code 1, the terminal restored.
void InstallSignalHandlers();
// Stops the run as SIGTSTP does, for a stop key that the terminal delivers as a key (key 26
// where the terminal's signals are off). Does nothing where the run may not be stopped.
void SuspendRun();

}  // namespace vls::platform
