// Console output when standard output is redirected: the screen text as a byte stream.
#pragma once

#include "console/console.h"
#include "platform/output_stream.h"

namespace kestrune {

// Writes the stream to standard output; failures to write are ignored.
class StreamOutput : public ConsoleOutput {
 public:
  explicit StreamOutput(OutputStream& out) : out_(out) {}
  void stream(std::string_view bytes) override;
  void show(const ConsoleGrid&, bool) override {}

 private:
  OutputStream& out_;
};

}  // namespace kestrune
