// The keyboard of a terminal on standard input.
#pragma once

#include <chrono>

#include "posix/system_calls.h"
#include "platform/keyboard.h"

namespace kestrune {

class TerminalKeyboard : public Keyboard {
 public:
  explicit TerminalKeyboard(int fd,
                            std::chrono::milliseconds pause = std::chrono::milliseconds(250),
                            const SystemCalls& calls = posix_system_calls())
      : fd_(fd), pause_(pause), calls_(calls) {}
  void discard_and_wait_for_key() override;

 private:
  int fd_;
  std::chrono::milliseconds pause_;
  HostCalls calls_;
};

}  // namespace kestrune
