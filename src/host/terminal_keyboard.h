// The keyboard of a terminal on standard input.
#pragma once

#include <chrono>

#include "platform/keyboard.h"

namespace kestrune {

class TerminalKeyboard : public Keyboard {
 public:
  explicit TerminalKeyboard(int fd,
                            std::chrono::milliseconds pause = std::chrono::milliseconds(250))
      : fd_(fd), pause_(pause) {}
  void discard_and_wait_for_key() override;

 private:
  int fd_;
  std::chrono::milliseconds pause_;
};

}  // namespace kestrune
