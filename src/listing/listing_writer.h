// The listing writer: the ordered entries of a listing, written to the new listing,
// or to another sink of its lines (a check's comparison).
#pragma once

#include "listing/listing_output.h"
#include "order/entry_table.h"

namespace kestrune {

struct Runtime;

// Orders the entries, hands each text to `out` as one line and empties the keys.
void order_and_write(Runtime& rt, EntryTable& table, ListingLines& out);
// The same, each line written to the output channel.
void order_and_write(Runtime& rt, EntryTable& table, int output);

}  // namespace kestrune
