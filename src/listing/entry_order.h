// Entry ordering: the entries of a listing in ascending order of their keys.
#pragma once

#include <string_view>

#include "listing/entry_table.h"

namespace kestrune {

// Byte order, each byte unsigned; a key that starts a longer one is the smaller.
bool key_greater(std::string_view a, std::string_view b);

// Puts order[0..count) into ascending key order by the diminishing-gap insertion
// sort. Only the order array moves: entry i keeps its own text and key.
void order_entries(EntryTable& table);

}  // namespace kestrune
