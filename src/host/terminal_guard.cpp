#include "host/terminal_guard.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

namespace kestrune {

namespace {

// Signal handlers can reach only static storage; this is the one place that holds any.
volatile std::sig_atomic_t g_cursor_fd = -1;
volatile std::sig_atomic_t g_keyboard_fd = -1;
termios g_saved_mode{};

void restore_and_reraise(int signal_number) {
  if (g_keyboard_fd >= 0) tcsetattr(g_keyboard_fd, TCSANOW, &g_saved_mode);
  if (g_cursor_fd >= 0) {
    constexpr char kShow[] = "\x1b[0m\x1b[?25h";
    [[maybe_unused]] ssize_t ignored = write(g_cursor_fd, kShow, sizeof kShow - 1);
  }
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void install_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction action {};
    action.sa_handler = restore_and_reraise;
    sigemptyset(&action.sa_mask);
    sigaction(s, &action, nullptr);
  }
}

}  // namespace

void guard_cursor(int fd) {
  g_cursor_fd = fd;
  install_handlers();
}

void guard_keyboard_mode(int fd, const termios& saved) {
  g_saved_mode = saved;
  g_keyboard_fd = fd;
  install_handlers();
}

void release_keyboard_mode() {
  g_keyboard_fd = -1;
}

}  // namespace kestrune
