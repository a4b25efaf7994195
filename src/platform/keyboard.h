// The keyboard, as the key prompt after an error report uses it.
#pragma once

namespace kestrune {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  /// Waits a short moment, discards every key typed so far, then waits for one
  /// key, which is not echoed.
  virtual void discard_and_wait_for_key() = 0;
};

}  // namespace kestrune
