// Console output when standard output is redirected: the screen text as a byte stream.
#pragma once

#include "console/console.h"

namespace kestrune {

// Writes the stream to a file descriptor; failures to write are ignored.
class StreamOutput : public ConsoleOutput {
 public:
  explicit StreamOutput(int fd) : fd_(fd) {}
  void stream(std::string_view bytes) override;
  void show(const ConsoleGrid&, bool) override {}

 private:
  int fd_;
};

}  // namespace kestrune
