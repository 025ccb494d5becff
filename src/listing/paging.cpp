/*
 * Counts the listing's lines, pauses after each full page and lets a key hold or stop the output.
 * CountLine runs after a line ends and looks at the keyboard before it counts. A stop key leaves
 * by an exception, so callers must let RunExit pass.
 */
#include "listing/paging.h"

#include "util/run_exit.h"

namespace vls {

Pager::Pager(platform::Console& console, platform::Keyboard& keyboard, const Settings& settings,
             const Language& language, bool outputRedirected, int pageLength)
    : console_(console),
      keyboard_(keyboard),
      settings_(settings),
      language_(language),
      outputRedirected_(outputRedirected),
      // A one-row screen would give a page of no lines; one line per page is the least.
      pageLength_(pageLength < 1 ? 1 : pageLength) {}

bool Pager::PollsKeys() const {
  if (outputRedirected_) return settings_.oneKeyWhenRedirected;
  return !settings_.noOneKey;
}

void Pager::CountLine() {
  if (PollsKeys()) {
    CheckKeys();
    Count();
  } else if (!outputRedirected_ || settings_.noOneKey) {
    Count();
  }
}

bool Pager::CountsLines() const {
  return PollsKeys() || ((!outputRedirected_ || settings_.noOneKey) && settings_.pauseEachPage);
}

void Pager::Count() {
  if (!settings_.pauseEachPage) return;
  ++lineCounter_;
  if (lineCounter_ % pageLength_ == 0) PagePause();
}

void Pager::CheckKeys() {
  if (!keyboard_.KeyWaiting()) return;
  if (IsStopKey(keyboard_.ReadKey())) StopRun();
  HoldOutput();
}

void Pager::HoldOutput() {
  while (keyboard_.KeyWaiting()) keyboard_.ReadKey();
  // The prompt moves the cursor, so the column is kept and output resumes there once the prompt is
  // erased.
  int column = console_.Column();
  console_.Write(language_.Text(MsgStrikeAKey));
  // The prompt must be on the screen before the wait begins.
  console_.Flush();
  if (IsStopKey(keyboard_.ReadKey())) StopRun();
  console_.MoveToColumn(column);
  console_.ClearToEndOfLine();
}

void Pager::PagePause() {
  HoldOutput();
  // Only a page pause restarts the count; a hold asked for by key leaves it as it was.
  lineCounter_ = 0;
}

void Pager::StopRun() {
  // The hook runs before the throw, while the callers' objects still exist.
  if (stopHook_) stopHook_();
  throw RunExit{{}, 0};
}

}  // namespace vls
