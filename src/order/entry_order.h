// Entry ordering: the entries of a listing in ascending order of their keys.
#pragma once

#include "order/entry_table.h"

namespace kestrune {

// Puts order[0..count) into ascending key order by the diminishing-gap insertion
// sort. Only the order array moves: entry i keeps its own text and key.
void order_entries(EntryTable& table);

}  // namespace kestrune
