#pragma once
// Keys from the controlling terminal, as the PC keyboard gives them: an ordinary key is its
// character code, an extended key a 0 followed by its scan code.
namespace vls::platform {

// What a wait for a key returns, where the caller asked for it, when what the terminal shows
// must be drawn again: the terminal was resized, or the run continued after a stop.
constexpr int kScreenChanged = -1;

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  virtual bool KeyWaiting() = 0;
  // Waits for and returns the next code (0 starts an extended key; 27 ESC; 3 Ctrl-C), or
  // kScreenChanged while screen changes are reported.
  virtual int ReadKey() = 0;
  // From now on (or no longer) a wait for a key ends with kScreenChanged when the screen has
  // to be drawn again; a change from before the call is not reported. Off at the start.
  virtual void ReportScreenChanges(bool /*report*/) {}
};

// The next key as one code: the character code of an ordinary key, 256 plus the scan code of
// an extended key (PgUp 329, PgDn 337, Home 327, End 335), or kScreenChanged.
inline int ReadKeyCode(Keyboard& keyboard) {
  int key = keyboard.ReadKey();
  return key == 0 ? 256 + keyboard.ReadKey() : key;
}

// No keyboard: no key is ever waiting, and a wait returns ESC, so that no run can hang.
class NoKeyboard : public Keyboard {
 public:
  bool KeyWaiting() override { return false; }
  int ReadKey() override { return 27; }
};

}  // namespace vls::platform
