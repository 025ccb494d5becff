#include "platform/terminal/tty_keyboard.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <deque>
#include <string>

#include "platform/cp437.h"
#include "platform/exit_steps.h"
#include "platform/terminal/console.h"

namespace vls::platform {
namespace {

// A lone ESC is told from the start of a sequence by the silence after it.
constexpr int kSequenceWaitMs = 50;
constexpr size_t kMaxSequence = 16;
constexpr int kEscape = 27;

// The mode to put back, and the run's own key mode, kept where a signal handler can reach
// them without locks.
int g_modeFd = -1;
struct termios g_savedMode;
struct termios g_keyMode;
volatile sig_atomic_t g_modeChanged = 0;
// Set by a resize of the terminal and by the continuation after a stop: what the terminal
// shows may have to be drawn again.
volatile sig_atomic_t g_screenChanged = 0;

// A stop gives the shell its own mode back; the run takes its key mode up again when it goes
// on. The shell may have set its own mode meanwhile, so the key mode is set in any case.
void GiveBackMode() {
  if (g_modeChanged) tcsetattr(g_modeFd, TCSANOW, &g_savedMode);
}
void TakeUpMode() {
  if (g_modeChanged) tcsetattr(g_modeFd, TCSANOW, &g_keyMode);
  g_screenChanged = 1;
}
void OnResize(int) { g_screenChanged = 1; }

// The scan code for the final letter of "ESC [ x" or "ESC O x"; 0 for none.
int LetterScan(char c) {
  switch (c) {
    case 'A':
      return kScanUp;
    case 'B':
      return kScanDown;
    case 'C':
      return kScanRight;
    case 'D':
      return kScanLeft;
    case 'H':
      return kScanHome;
    case 'F':
      return kScanEnd;
    case 'P':
      return kScanF1;
    case 'Q':
      return kScanF1 + 1;
    case 'R':
      return kScanF1 + 2;
    case 'S':
      return kScanF1 + 3;
    default:
      return 0;
  }
}

// The scan code for "ESC [ n ~"; 0 for none.
int TildeScan(int n) {
  switch (n) {
    case 1:
    case 7:
      return kScanHome;
    case 2:
      return kScanInsert;
    case 3:
      return kScanDelete;
    case 4:
    case 8:
      return kScanEnd;
    case 5:
      return kScanPageUp;
    case 6:
      return kScanPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return kScanF1 + (n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return kScanF1 + 5 + (n - 17);
    default:
      return 0;
  }
}

class TerminalKeyboard : public Keyboard {
 public:
  TerminalKeyboard(int fd, bool changedMode) : fd_(fd), changedMode_(changedMode) {}
  ~TerminalKeyboard() override {
    if (changedMode_) RestoreTerminalMode();
    close(fd_);
  }

  bool KeyWaiting() override {
    // Decode whatever has arrived; an unknown sequence yields no key and is passed over.
    while (keys_.empty() && !ended_) {
      unsigned char byte = 0;
      if (!ReadByte(0, byte)) break;
      Decode(byte);
    }
    return !keys_.empty();
  }

  int ReadKey() override {
    while (keys_.empty()) {
      unsigned char byte = 0;
      // A terminal that has gone away can never deliver a key: answer ESC so nothing hangs.
      if (ended_) return kEscape;
      if (!ReadByte(-1, byte)) {
        if (!changed_) return kEscape;
        changed_ = false;
        return kScreenChanged;
      }
      Decode(byte);
    }
    int key = keys_.front();
    keys_.pop_front();
    return key;
  }

  void ReportScreenChanges(bool report) override {
    report_ = report;
    g_screenChanged = 0;
  }

 private:
  // Waits for `p` as poll does; while screen changes are reported, a change ends a wait of
  // no limit with false and changed_ set. The signals that announce a change are held off
  // between the look at the flag and the wait, so that none slips in between.
  int Wait(struct pollfd& p, int timeoutMs) {
    if (!report_ || timeoutMs >= 0) return poll(&p, 1, timeoutMs);
    sigset_t announce, old;
    sigemptyset(&announce);
    sigaddset(&announce, SIGWINCH);
    sigaddset(&announce, SIGCONT);
    pthread_sigmask(SIG_BLOCK, &announce, &old);
    int ready = -1;
    if (g_screenChanged) {
      g_screenChanged = 0;
      changed_ = true;
      errno = EINTR;
    } else {
      ready = ppoll(&p, 1, nullptr, &old);
    }
    int error = errno;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = error;
    return ready;
  }

  // One byte within `timeoutMs` (-1 waits as long as it takes); false on silence, an end, or
  // a screen change (changed_).
  bool ReadByte(int timeoutMs, unsigned char& byte) {
    if (held_ >= 0) {
      byte = static_cast<unsigned char>(held_);
      held_ = -1;
      return true;
    }
    for (;;) {
      struct pollfd p {
        fd_, POLLIN, 0
      };
      int ready = Wait(p, timeoutMs);
      if (changed_) return false;
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      ssize_t n = read(fd_, &byte, 1);
      if (n == 1) return true;
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      ended_ = true;
      return false;
    }
  }

  void Extended(int scan) {
    if (scan == 0) return;
    keys_.push_back(0);
    keys_.push_back(scan);
  }

  void Decode(unsigned char byte) {
    if (byte == kEscape) return DecodeEscape();
    // With the terminal's signals off its stop key arrives as a key; it stops the run all
    // the same, as it would anywhere else on the terminal.
    if (changedMode_ && IsStopKey(byte)) return SuspendRun();
    if (byte >= 0x80) return DecodeUtf8(byte);
    // The terminal's erase key is DEL; the PC's backspace is 8.
    keys_.push_back(byte == 0x7F ? 8 : byte);
  }

  void DecodeEscape() {
    unsigned char next = 0;
    if (!ReadByte(kSequenceWaitMs, next)) return keys_.push_back(kEscape);
    if (next == 'O') {
      unsigned char c = 0;
      if (ReadByte(kSequenceWaitMs, c)) Extended(LetterScan(static_cast<char>(c)));
      return;
    }
    if (next != '[') {
      // ESC and then an ordinary key: the ESC counts on its own, the key comes next.
      held_ = next;
      return keys_.push_back(kEscape);
    }
    DecodeCsi();
  }

  // "ESC [" then parameters and one final byte; "ESC [ [ A" to "E" are a console's F1-F5.
  void DecodeCsi() {
    std::string params;
    unsigned char c = 0;
    for (size_t k = 0; k < kMaxSequence; ++k) {
      if (!ReadByte(kSequenceWaitMs, c)) return;
      if (k == 0 && c == '[') {
        if (ReadByte(kSequenceWaitMs, c) && c >= 'A' && c <= 'E') Extended(kScanF1 + (c - 'A'));
        return;
      }
      if (c >= 0x40 && c <= 0x7E) break;
      params += static_cast<char>(c);
    }
    if (c < 0x40 || c > 0x7E) return;
    if (c != '~') return Extended(LetterScan(static_cast<char>(c)));
    // Modifiers follow a ";" and do not change the key.
    int n = 0;
    for (char p : params) {
      if (p < '0' || p > '9') break;
      n = n * 10 + (p - '0');
      if (n > 1000) return;
    }
    Extended(TildeScan(n));
  }

  // A character typed in UTF-8 becomes its code page 437 byte, or '_' when it has none.
  void DecodeUtf8(unsigned char lead) {
    int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    std::string text(1, static_cast<char>(lead));
    unsigned char c = 0;
    for (int k = 0; k < more && ReadByte(kSequenceWaitMs, c); ++k) {
      text += static_cast<char>(c);
    }
    std::string cp437 = Utf8ToCp437(text);
    keys_.push_back(cp437.empty() ? '_' : static_cast<unsigned char>(cp437[0]));
  }

  static bool IsStopKey(unsigned char byte) {
    cc_t stop = g_savedMode.c_cc[VSUSP];
    return (g_keyMode.c_lflag & ISIG) == 0 && stop != _POSIX_VDISABLE && byte == stop;
  }

  int fd_;
  bool changedMode_;
  bool ended_ = false;
  bool report_ = false;
  bool changed_ = false;
  int held_ = -1;
  std::deque<int> keys_;
};

// Puts `fd` in key-reading mode and arranges for the old mode to come back; false when it is
// not a terminal.
bool EnterKeyMode(int fd, bool signalsOff) {
  struct termios mode;
  if (tcgetattr(fd, &mode) != 0) return false;
  static bool registered = false;
  if (!registered) {
    RegisterSignalRestore(RestoreTerminalMode);
    RegisterStopSteps(GiveBackMode, TakeUpMode);
    struct sigaction resize {};
    resize.sa_handler = OnResize;
    resize.sa_flags = SA_RESTART;
    sigemptyset(&resize.sa_mask);
    sigaction(SIGWINCH, &resize, nullptr);
    registered = true;
  }
  g_savedMode = mode;
  g_modeFd = fd;
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  if (signalsOff) mode.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  // Enter is 13 on the PC.
  mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  g_keyMode = mode;
  g_modeChanged = 1;
  if (tcsetattr(fd, TCSANOW, &mode) != 0) {
    g_modeChanged = 0;
    return false;
  }
  return true;
}

}  // namespace

void RestoreTerminalMode() {
  if (!g_modeChanged) return;
  g_modeChanged = 0;
  tcsetattr(g_modeFd, TCSANOW, &g_savedMode);
}

std::unique_ptr<Keyboard> OpenKeyboardOn(int fd, bool signalsOff) {
  bool changed = EnterKeyMode(fd, signalsOff);
  return std::make_unique<TerminalKeyboard>(fd, changed);
}

std::unique_ptr<Keyboard> OpenTerminalKeyboard(bool signalsOff) {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::make_unique<NoKeyboard>();
  if (!isatty(fd)) {
    close(fd);
    return std::make_unique<NoKeyboard>();
  }
  return OpenKeyboardOn(fd, signalsOff);
}

}  // namespace vls::platform
