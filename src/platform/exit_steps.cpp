#include "platform/exit_steps.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <vector>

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

// The signal handler must not touch the vector while it grows, so restores are also kept in
// a fixed array that the handler reads.
constexpr int kMaxRestores = 8;
void (*g_restores[kMaxRestores])() = {};
std::atomic<int> g_restoreCount{0};
void (*g_signalOnly[kMaxRestores])() = {};
std::atomic<int> g_signalOnlyCount{0};
std::atomic<bool> g_ran{false};

void OnSignal(int) {
  for (int i = g_signalOnlyCount.load() - 1; i >= 0; --i) {
    if (g_signalOnly[i]) g_signalOnly[i]();
  }
  for (int i = g_restoreCount.load() - 1; i >= 0; --i) {
    if (g_restores[i]) g_restores[i]();
  }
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

void RunExitSteps() {
  if (g_ran.exchange(true)) return;
  auto& steps = Steps();
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    if (it->ordinary) it->ordinary();
    if (it->restore) it->restore();
  }
}

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace vls::platform
