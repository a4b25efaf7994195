// The new listing's side of the listing path: whole lines written to its channel.
#pragma once

#include <string_view>

#include "errors/run_error.h"

namespace kestrune {

struct Runtime;

// Writes each line as the run writes a line to a file: the channel is selected,
// then the text is written with a line end. The two operations are performed under
// the addresses given.
class ListingOutput {
 public:
  ListingOutput(Runtime& rt, int channel, Address select_at, Address write_at)
      : rt_(rt), channel_(channel), select_at_(select_at), write_at_(write_at) {}

  void write_line(std::string_view text);

 private:
  Runtime& rt_;
  int channel_;
  Address select_at_;
  Address write_at_;
};

}  // namespace kestrune
