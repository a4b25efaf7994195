// Entry ordering and the listing writer.
#pragma once

#include <string_view>

#include "listing/entry_table.h"

namespace kestrune {

struct Runtime;

// Byte order, each byte unsigned; a key that starts a longer one is the smaller.
bool key_greater(std::string_view a, std::string_view b);

// Puts order[1..count] into ascending key order by the diminishing-gap insertion
// sort, moving keys and order numbers alongside; the texts never move.
void order_entries(EntryTable& table);

// Orders the entries, writes each text as one line to the output channel and
// empties the keys.
void order_and_write(Runtime& rt, EntryTable& table, int output);

}  // namespace kestrune
