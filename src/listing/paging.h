#pragma once
// Output paging and the one-key pause and abort. Every listing line end goes through
// CountLine, which polls the keyboard (ESC or Ctrl-C stops the run, any other key holds it)
// and, with /P, pauses after each page.
#include <functional>

#include "platform/terminal/console.h"
#include "platform/terminal/keyboard.h"
#include "present/messages.h"
#include "records/settings.h"

namespace vls {

class Pager {
 public:
  static constexpr int kCtrlC = 3;
  static constexpr int kEscape = 27;

  // `pageLength` is the number of the screen's last row counting from 0 (rows - 1).
  Pager(platform::Console& console, platform::Keyboard& keyboard, const Settings& settings,
        const Language& language, bool outputRedirected, int pageLength);

  // Runs just before the stop key ends the run (the driver changes back to the directory it
  // started from).
  void SetStopHook(std::function<void()> hook) { stopHook_ = std::move(hook); }

  // Called after every listing line end: polls the keys and counts the line as /NK, /1K and
  // the output's destination decide.
  void CountLine();
  // Whether CountLine does anything: keys are polled, or pages are counted.
  bool CountsLines() const;
  // Counts the title line towards the first page.
  void AddTitleLine() { ++lineCounter_; }
  // Reads a waiting key, if any: a stop key ends the run, any other key holds the output.
  void CheckKeys();
  // Drops type-ahead, writes the prompt, waits for a key and erases the prompt again.
  void HoldOutput();
  // The pause at the end of a page: a hold, then a new page begins.
  void PagePause();
  // Ends the run at the user's request: RunExit with no lines and exit code 0.
  [[noreturn]] void StopRun();

  // Lines counted since the last page pause.
  int LineCounter() const { return lineCounter_; }

 private:
  static bool IsStopKey(int key) { return key == kCtrlC || key == kEscape; }
  bool PollsKeys() const;
  void Count();

  platform::Console& console_;
  platform::Keyboard& keyboard_;
  const Settings& settings_;
  const Language& language_;
  bool outputRedirected_;
  int pageLength_;
  int lineCounter_ = 0;
  std::function<void()> stopHook_;
};

}  // namespace vls
