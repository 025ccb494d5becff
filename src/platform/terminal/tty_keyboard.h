#pragma once
// The real keyboard: keys from the controlling terminal (/dev/tty), read in non-canonical,
// no-echo mode, with the usual escape sequences turned into PC extended keys (0 and a scan
// code). The terminal's mode is put back at every end of the run, signals included, and for
// the while the run is stopped: the terminal's stop key (Ctrl-Z, a key where its signals are
// off) and SIGTSTP give the shell its mode back, and the key mode comes back when the run is
// continued. A resize and a continuation are screen changes (see Keyboard).
#include <memory>

#include "platform/terminal/keyboard.h"

namespace vls::platform {

// PC scan codes of the extended keys the terminal can send.
enum ScanCode : int {
  kScanF1 = 59,  // F1 to F10 are 59 to 68
  kScanHome = 71,
  kScanUp = 72,
  kScanPageUp = 73,
  kScanLeft = 75,
  kScanRight = 77,
  kScanEnd = 79,
  kScanDown = 80,
  kScanPageDown = 81,
  kScanInsert = 82,
  kScanDelete = 83,
};

// Opens /dev/tty and puts it in key-reading mode; with `signalsOff` Ctrl-C arrives as key 3
// instead of ending the run. Without a controlling terminal, a NoKeyboard.
std::unique_ptr<Keyboard> OpenTerminalKeyboard(bool signalsOff);
// The same over an open descriptor, which the keyboard then owns: a terminal is put in
// key-reading mode, anything else (a pipe in tests) is only decoded.
std::unique_ptr<Keyboard> OpenKeyboardOn(int fd, bool signalsOff);
// Puts the terminal back in the mode it had before a keyboard changed it; safe in a signal
// handler, and does nothing when no mode is changed.
void RestoreTerminalMode();

}  // namespace vls::platform
