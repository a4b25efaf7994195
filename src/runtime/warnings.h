// Warnings: lines for the operator that are no part of the run's screen text or
// files (standard error on the host). The run goes on after each.
#pragma once

#include <string>
#include <string_view>

#include "platform/output_stream.h"

namespace kestrune {

class Warnings {
 public:
  virtual ~Warnings() = default;
  // One line, without its line end.
  virtual void warn(std::string_view line) = 0;
};

// Writes each warning to standard error as a line ending in LF: at once, or, while the
// run draws its screen on a terminal (where a line written in between would be left
// among the screen's rows), held until the run is over.
class StandardErrorWarnings final : public Warnings {
 public:
  StandardErrorWarnings(OutputStream& out, bool hold_to_end)
      : out_(out), hold_to_end_(hold_to_end) {}
  void warn(std::string_view line) override;
  // Writes the warnings held so far.
  void write_held();

 private:
  OutputStream& out_;
  bool hold_to_end_;
  std::string held_;
};

}  // namespace kestrune
