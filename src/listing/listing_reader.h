// The listing reader: sorts each line of a backup into an entry, a continuation
// line of the entry before it, or a pass-through line written out at once.
#pragma once

#include <cstddef>
#include <vector>

#include "listing/listing_output.h"
#include "order/entry_table.h"

namespace kestrune {

struct Runtime;

// Where the lines of a listing stood, for the lines that name them to the operator
// (--check --verbose, --audit): the number of the line being read, counted from 1,
// and the line of each entry, in the order read.
struct LinePositions {
  std::size_t current = 0;
  std::vector<std::size_t> entry_lines;
};

// Reads the input channel to its end into the table; pass-through lines go to the
// output channel as they are met.
void read_listing(Runtime& rt, int input, int output, EntryTable& table);
// The same, with the pass-through lines handed to `pass_through`, and the lines'
// positions noted in `positions` where one is given.
void read_listing(Runtime& rt, int input, ListingLines& pass_through, EntryTable& table,
                  LinePositions* positions = nullptr);

}  // namespace kestrune
