// The listing writer: the ordered entries of a listing, written to the new listing.
#pragma once

#include "order/entry_table.h"

namespace kestrune {

struct Runtime;

// Orders the entries, writes each text as one line to the output channel and
// empties the keys.
void order_and_write(Runtime& rt, EntryTable& table, int output);

}  // namespace kestrune
