#include "platform/exit_steps.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "util/run_exit.h"

namespace vls::platform {
namespace {

struct Step {
  std::function<void()> ordinary;
  void (*restore)() = nullptr;
};

std::vector<Step>& Steps() {
  static std::vector<Step> steps;
  return steps;
}

// The signal handlers must not touch the vector while it grows, so restores are also kept in
// fixed arrays that the handlers read.
constexpr int kMaxRestores = 8;
void (*g_restores[kMaxRestores])() = {};
std::atomic<int> g_restoreCount{0};
void (*g_signalOnly[kMaxRestores])() = {};
std::atomic<int> g_signalOnlyCount{0};
void (*g_stops[kMaxRestores])() = {};
void (*g_resumes[kMaxRestores])() = {};
std::atomic<int> g_stopCount{0};
std::atomic<bool> g_ran{false};
// True while the stop handler holds the run stopped, so that the SIGCONT that continues it
// leaves taking the run up again to the stop handler.
volatile sig_atomic_t g_inStop = 0;
// Whether the run may stop at all: not when SIGTSTP was ignored when it started.
volatile sig_atomic_t g_mayStop = 0;

void RunSignalRestores() {
  for (int i = g_signalOnlyCount.load() - 1; i >= 0; --i) {
    if (g_signalOnly[i]) g_signalOnly[i]();
  }
  for (int i = g_restoreCount.load() - 1; i >= 0; --i) {
    if (g_restores[i]) g_restores[i]();
  }
}

void OnSignal(int) {
  RunSignalRestores();
  _exit(1);
}

void RunResumeSteps() {
  int count = g_stopCount.load();
  for (int i = 0; i < count; ++i) {
    if (g_resumes[i]) g_resumes[i]();
  }
}

void OnStop(int);

void CatchStop() {
  struct sigaction action {};
  action.sa_handler = OnStop;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, nullptr);
}

// Gives the terminal back, stops as the default action of SIGTSTP would, and takes the
// terminal up again once continued.
void OnStop(int) {
  int savedErrno = errno;
  g_inStop = 1;
  for (int i = g_stopCount.load() - 1; i >= 0; --i) {
    if (g_stops[i]) g_stops[i]();
  }
  signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  // Continued (or never stopped, as in an orphaned process group).
  CatchStop();
  RunResumeSteps();
  g_inStop = 0;
  errno = savedErrno;
}

void OnContinue(int) {
  int savedErrno = errno;
  // A stop from outside (SIGSTOP) gave the shell the terminal all the same.
  if (!g_inStop) RunResumeSteps();
  errno = savedErrno;
}

void WriteAll(int fd, const char* text, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, text, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    length -= static_cast<size_t>(n);
  }
}

// An exception no one caught: the terminal comes back in any case, and memory that ran out
// is said so and ends the run as any other failure does.
[[noreturn]] void OnUncaught() {
  bool memory = false;
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
      memory = true;
    } catch (...) {
    }
  }
  RunSignalRestores();
  if (!memory) std::abort();
  WriteAll(2, kNotEnoughMemoryText, std::strlen(kNotEnoughMemoryText));
  WriteAll(2, "\n", 1);
  _exit(1);
}

}  // namespace

void RegisterExitStep(std::function<void()> step) { Steps().push_back({std::move(step), nullptr}); }

void RegisterSignalRestore(void (*restore)()) {
  Steps().push_back({nullptr, restore});
  int n = g_restoreCount.load();
  if (n < kMaxRestores) {
    g_restores[n] = restore;
    g_restoreCount.store(n + 1);
  }
}

void RegisterSignalOnlyStep(void (*step)()) {
  int n = g_signalOnlyCount.load();
  if (n < kMaxRestores) {
    g_signalOnly[n] = step;
    g_signalOnlyCount.store(n + 1);
  }
}

void RegisterStopSteps(void (*stop)(), void (*resume)()) {
  int n = g_stopCount.load();
  if (n < kMaxRestores) {
    g_stops[n] = stop;
    g_resumes[n] = resume;
    g_stopCount.store(n + 1);
  }
}

void RunExitSteps() {
  if (g_ran.exchange(true)) return;
  auto& steps = Steps();
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    try {
      if (it->ordinary) it->ordinary();
    } catch (...) {
    }
    if (it->restore) it->restore();
  }
}

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // A shell without job control starts its commands with SIGTSTP ignored; they stay unstoppable.
  struct sigaction old {};
  if (sigaction(SIGTSTP, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
    g_mayStop = 1;
    CatchStop();
  }
  struct sigaction resume {};
  resume.sa_handler = OnContinue;
  resume.sa_flags = SA_RESTART;
  sigemptyset(&resume.sa_mask);
  sigaction(SIGCONT, &resume, nullptr);
  std::set_terminate(OnUncaught);
}

void SuspendRun() {
  if (g_mayStop) raise(SIGTSTP);
}

}  // namespace vls::platform
