#include "terminal/terminal_guard.h"

#include <termios.h>

#include <csignal>
#include <initializer_list>

namespace kestrune {

namespace {

// Signal handlers can reach only static storage; this is the one place that holds any.
const SystemCalls* volatile g_calls = nullptr;
volatile std::sig_atomic_t g_cursor_fd = -1;
volatile std::sig_atomic_t g_keyboard_fd = -1;
termios g_saved_mode{};

void restore_and_reraise(int signal_number) {
  const SystemCalls& calls = *g_calls;
  if (g_keyboard_fd >= 0) calls.set_terminal_mode(g_keyboard_fd, &g_saved_mode);
  if (g_cursor_fd >= 0) {
    constexpr char kShow[] = "\x1b[0m\x1b[?25h";
    [[maybe_unused]] ssize_t ignored = calls.write(g_cursor_fd, kShow, sizeof kShow - 1);
  }
  calls.end_by_signal(signal_number);
}

void install_handlers(const SystemCalls& calls) {
  g_calls = &calls;
  static bool installed = false;
  if (installed) return;
  installed = true;
  // SIGTERM, SIGINT and SIGHUP ask the run to stop (host/stop_signals.h): it puts the
  // terminal back itself on its way to the end.
  for (int s : {SIGQUIT})
    calls.catch_signal(s, restore_and_reraise);
}

}  // namespace

void guard_cursor(int fd, const SystemCalls& calls) {
  g_cursor_fd = fd;
  install_handlers(calls);
}

void guard_keyboard_mode(int fd, const termios& saved, const SystemCalls& calls) {
  g_saved_mode = saved;
  g_keyboard_fd = fd;
  install_handlers(calls);
}

void release_keyboard_mode() {
  g_keyboard_fd = -1;
}

}  // namespace kestrune
