#include "posix/stop_signals.h"

#include <csignal>

namespace kestrune {

namespace {

// A signal handler reaches only static storage: the first stop signal's number. A
// later one changes nothing, so that the stop under way is not cut short.
volatile std::sig_atomic_t g_caught = 0;

void note_stop(int signal_number) {
  if (g_caught == 0) g_caught = signal_number;
}

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

}  // namespace

int stop_signal_caught() {
  return g_caught;
}

// A signal ignored when the process started (nohup, a job started in the background
// by a script) stays ignored, as the one who started it asked.
StopSignals::StopSignals(const SystemCalls& calls) : calls_(calls) {
  for (const int s : kStopSignals) {
    if (calls_.signal_ignored(s) != 1) calls_.catch_signal(s, note_stop);
  }
}

std::string_view StopSignals::signal_name() const {
  return stop_signal_name(stop_signal_caught());
}

void StopSignals::end_as_stopped() const {
  const int caught = stop_signal_caught();
  if (caught != 0) calls_.end_by_signal(caught);
}

std::string_view stop_signal_name(int signal_number) {
  switch (signal_number) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

}  // namespace kestrune
