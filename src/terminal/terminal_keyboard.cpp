#include "terminal/terminal_keyboard.h"

#include <termios.h>

#include <cerrno>
#include <thread>

#include "terminal/terminal_guard.h"

namespace kestrune {

namespace {
// Takes the terminal out of line mode and echo for as long as it lives, and puts
// its settings back whatever happens, a signal included.
class KeyMode {
 public:
  KeyMode(int fd, const HostCalls& calls) : fd_(fd), calls_(calls) {
    active_ = calls_.get_terminal_mode(fd_, &saved_) == 0;
    if (!active_) return;
    guard_keyboard_mode(fd_, saved_, calls_.table());
    termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    calls_.set_terminal_mode(fd_, &raw);
  }
  KeyMode(const KeyMode&) = delete;
  KeyMode& operator=(const KeyMode&) = delete;
  ~KeyMode() {
    if (!active_) return;
    calls_.set_terminal_mode(fd_, &saved_);
    release_keyboard_mode();
  }

 private:
  int fd_;
  const HostCalls& calls_;
  termios saved_{};
  bool active_ = false;
};
}  // namespace

void TerminalKeyboard::discard_and_wait_for_key() {
  KeyMode mode(fd_, calls_);
  std::this_thread::sleep_for(pause_);
  calls_.discard_typed_input(fd_);
  // A signal that asks the process to stop counts as the key: the run's end goes on.
  // The wait looks at it again every so often, should the signal come just before it.
  constexpr int kLookAgain = 100;  // milliseconds
  while (!asked_to_stop()) {
    const int ready = calls_.wait_for_input(fd_, kLookAgain);
    if (ready < 0 && !was_interrupted(errno)) break;
    if (ready > 0) {
      char key;
      [[maybe_unused]] const ssize_t got = calls_.read(fd_, &key, 1);
      break;
    }
  }
}

}  // namespace kestrune
