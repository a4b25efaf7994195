// Warnings: lines for the operator that are no part of the run's screen text or
// files (standard error on the host). The run goes on after each.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/output_stream.h"

namespace kestrune {

// How much a line for the operator matters, as the system journal numbers it.
enum class Priority : std::uint8_t { Error = 3, Warning = 4, Info = 6 };

class Warnings {
 public:
  virtual ~Warnings() = default;
  /// A line of any priority, without its line end: an error after a report, a
  /// warning, or information.
  virtual void note(Priority priority, std::string_view line) = 0;
  // A warning line.
  void warn(std::string_view line) { note(Priority::Warning, line); }
};

// Writes each line to standard error, ending in LF: at once, or, while the run draws
// its screen on a terminal (where a line written in between would be left among the
// screen's rows), held until the run is over. When standard error is the system
// journal, each line begins with its priority ("<3>"), which the journal takes as the
// line's priority.
class StandardErrorWarnings final : public Warnings {
 public:
  StandardErrorWarnings(OutputStream& out, bool hold_to_end, bool journal_priorities = false)
      : out_(out), hold_to_end_(hold_to_end), journal_priorities_(journal_priorities) {}
  void note(Priority priority, std::string_view line) override;
  // Writes the lines held so far; from now on each is written at once.
  void write_held();

 private:
  OutputStream& out_;
  bool hold_to_end_;
  bool journal_priorities_;
  std::string held_;
};

}  // namespace kestrune
