#include "host/terminal_keyboard.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "host/terminal_guard.h"

namespace kestrune {

namespace {
// Takes the terminal out of line mode and echo for as long as it lives, and puts
// its settings back whatever happens, a signal included.
class KeyMode {
 public:
  explicit KeyMode(int fd) : fd_(fd) {
    active_ = tcgetattr(fd_, &saved_) == 0;
    if (!active_) return;
    guard_keyboard_mode(fd_, saved_);
    termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd_, TCSANOW, &raw);
  }
  KeyMode(const KeyMode&) = delete;
  KeyMode& operator=(const KeyMode&) = delete;
  ~KeyMode() {
    if (!active_) return;
    tcsetattr(fd_, TCSANOW, &saved_);
    release_keyboard_mode();
  }

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};
}  // namespace

void TerminalKeyboard::discard_and_wait_for_key() {
  KeyMode mode(fd_);
  std::this_thread::sleep_for(pause_);
  tcflush(fd_, TCIFLUSH);
  char key;
  while (::read(fd_, &key, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace kestrune
