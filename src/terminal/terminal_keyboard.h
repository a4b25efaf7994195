// The keyboard of a terminal on standard input.
#pragma once

#include <chrono>

#include "platform/keyboard.h"
#include "platform/stop_request.h"
#include "posix/system_calls.h"

namespace kestrune {

class TerminalKeyboard : public Keyboard {
 public:
  // `stop`: a request to stop the run, which counts as the key; none without one.
  TerminalKeyboard(int fd, const SystemCalls& calls, const StopRequest* stop = nullptr,
                   std::chrono::milliseconds pause = std::chrono::milliseconds(250))
      : fd_(fd), pause_(pause), calls_(calls), stop_(stop) {}
  void discard_and_wait_for_key() override;

 private:
  bool asked_to_stop() const { return stop_ != nullptr && stop_->signal_number() != 0; }

  int fd_;
  std::chrono::milliseconds pause_;
  HostCalls calls_;
  const StopRequest* stop_;
};

}  // namespace kestrune
