// The listing reader: sorts each line of a backup into an entry, a continuation
// line of the entry before it, or a pass-through line written out at once.
#pragma once

#include <string_view>

#include "order/entry_table.h"

namespace kestrune {

struct Runtime;

// Where the pass-through lines go, in the order they are met.
class PassThroughLines {
 public:
  virtual ~PassThroughLines() = default;
  /// One line as it stood in the listing, without its line end.
  virtual void write_line(std::string_view line) = 0;
};

// Reads the input channel to its end into the table; pass-through lines go to the
// output channel as they are met.
void read_listing(Runtime& rt, int input, int output, EntryTable& table);
// The same, with the pass-through lines handed to `pass_through`.
void read_listing(Runtime& rt, int input, PassThroughLines& pass_through, EntryTable& table);

}  // namespace kestrune
