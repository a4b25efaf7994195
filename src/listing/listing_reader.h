// The listing reader: sorts each line of a backup into an entry, a continuation
// line of the entry before it, or a pass-through line written out at once.
#pragma once

#include "order/entry_table.h"

namespace kestrune {

struct Runtime;

// Reads the input channel to its end into the table; pass-through lines go to the
// output channel as they are met.
void read_listing(Runtime& rt, int input, int output, EntryTable& table);

}  // namespace kestrune
