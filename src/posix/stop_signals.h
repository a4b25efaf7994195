// SIGTERM, SIGINT and SIGHUP (systemctl stop, a unit's timeout, a shutdown, kill,
// Ctrl-C, a closed terminal) taken as a request to stop: the handler only notes the
// first of them, the run stops at its next safe point, and the process then ends as
// that signal would have ended it, so that its caller sees the real cause.
#pragma once

#include <string_view>

#include "platform/stop_request.h"
#include "posix/system_calls.h"

namespace kestrune {

// The signal that asked this process to stop; 0 while none has. It may be read at any
// moment, from any thread.
int stop_signal_caught();

class StopSignals final : public StopRequest {
 public:
  // From now on the three signals are caught, for the life of the process; one that
  // was ignored when the process started stays ignored.
  explicit StopSignals(const SystemCalls& calls);
  int signal_number() const override { return stop_signal_caught(); }
  std::string_view signal_name() const override;
  // Ends the process as the signal caught ends it by default (no return), once
  // everything the run had to do is done. Returns only where no signal was caught or
  // raising it failed.
  void end_as_stopped() const;

 private:
  const SystemCalls& calls_;
};

// The name of a stop signal ("SIGHUP").
std::string_view stop_signal_name(int signal_number);

}  // namespace kestrune
