// Console outputs and keyboards for runs that have no terminal: a stream that drops
// everything, one that records it, a renderer that counts what it is shown, and a
// keyboard that never waits.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "console/screen_renderer.h"
#include "platform/keyboard.h"
#include "platform/output_stream.h"

namespace kestrune::test {

class NullOutput : public OutputStream {
 public:
  void write(std::string_view) override {}
};

// Keeps every byte written.
class RecordingOutput : public OutputStream {
 public:
  void write(std::string_view bytes) override { bytes_ += bytes; }
  const std::string& bytes() const { return bytes_; }
  // The bytes written since the last call.
  std::string take() { return std::exchange(bytes_, {}); }

 private:
  std::string bytes_;
};

// Counts the grid updates it is shown, and the final ones among them.
class CountingRenderer : public ScreenRenderer {
 public:
  void show(const ConsoleGrid&, bool final) override {
    ++shows_;
    finals_ += final ? 1 : 0;
  }
  int shows() const { return shows_; }
  int finals() const { return finals_; }

 private:
  int shows_ = 0;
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
