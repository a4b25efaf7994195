// Warnings: lines for the operator that are no part of the run's screen text or
// files (standard error on the host). The run goes on after each.
#pragma once

#include <string_view>

namespace kestrune {

class Warnings {
 public:
  virtual ~Warnings() = default;
  // One line, without its line end.
  virtual void warn(std::string_view line) = 0;
};

// Writes each warning to standard error as a line ending in LF.
class StandardErrorWarnings final : public Warnings {
 public:
  void warn(std::string_view line) override;
};

}  // namespace kestrune
