// Console outputs and keyboards for runs that have no terminal: one that drops
// everything, and one that records what a test needs to see.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "platform/keyboard.h"

namespace kestrune::test {

class NullOutput : public ConsoleOutput {
 public:
  void stream(std::string_view) override {}
  void show(const ConsoleGrid&, bool) override {}
};

// Keeps the redirected stream and counts the final grid updates.
class RecordingOutput : public ConsoleOutput {
 public:
  void stream(std::string_view bytes) override { bytes_ += bytes; }
  void show(const ConsoleGrid&, bool final) override { finals_ += final ? 1 : 0; }
  const std::string& bytes() const { return bytes_; }
  int finals() const { return finals_; }

 private:
  std::string bytes_;
  int finals_ = 0;
};

// Counts the waits for a key; never waits.
class FakeKeyboard : public Keyboard {
 public:
  void discard_and_wait_for_key() override { ++waits_; }
  int waits() const { return waits_; }

 private:
  int waits_ = 0;
};

}  // namespace kestrune::test
