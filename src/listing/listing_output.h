// Where the lines of a listing go as the run writes them: the interface, and the new
// listing's file, where each line is written to its channel.
#pragma once

#include <string_view>

#include "errors/run_error.h"

namespace kestrune {

struct Runtime;

// A listing's lines, each without its line end (CR LF follows each), in the order
// the run writes them: to the new listing's file on a run, to a comparison with the
// file as it stands on a check.
class ListingLines {
 public:
  virtual ~ListingLines() = default;
  virtual void write_line(std::string_view line) = 0;
  // The lines to come are gathered from far apart (Platform::expect_slow_gathering);
  // changes nothing but the speed.
  virtual void expect_slow_gathering() {}
};

// Writes each line as the run writes a line to a file: the channel is selected,
// then the text is written with a line end. The two operations are performed under
// the addresses given.
class ListingOutput final : public ListingLines {
 public:
  ListingOutput(Runtime& rt, int channel, Address select_at, Address write_at)
      : rt_(rt), channel_(channel), select_at_(select_at), write_at_(write_at) {}

  void write_line(std::string_view text) override;
  void expect_slow_gathering() override;

 private:
  Runtime& rt_;
  int channel_;
  Address select_at_;
  Address write_at_;
};

}  // namespace kestrune
