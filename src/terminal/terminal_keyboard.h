// The keyboard of a terminal on standard input.
#pragma once

#include <chrono>

#include "platform/keyboard.h"
#include "posix/system_calls.h"

namespace kestrune {

class TerminalKeyboard : public Keyboard {
 public:
  TerminalKeyboard(int fd, const SystemCalls& calls,
                   std::chrono::milliseconds pause = std::chrono::milliseconds(250))
      : fd_(fd), pause_(pause), calls_(calls) {}
  void discard_and_wait_for_key() override;

 private:
  int fd_;
  std::chrono::milliseconds pause_;
  HostCalls calls_;
};

}  // namespace kestrune
