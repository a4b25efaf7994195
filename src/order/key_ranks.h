// The rank of each entry's key: its place among the distinct keys of the listing.
#pragma once

#include <cstdint>

#include "order/entry_table.h"
#include "platform/large_memory.h"

namespace kestrune {

struct KeyRanks {
  LargeVector<std::uint32_t> rank;       // by entry number: 0 for the smallest key
  LargeVector<std::uint32_t> ascending;  // the entry numbers in ascending key order
  std::uint32_t distinct = 0;            // how many different keys there are
};

// Sorts the keys once, in byte order; equal keys get equal ranks and stand in any
// order among themselves in `ascending`. `threads` 0: as the machine allows.
KeyRanks rank_keys(const EntryTable& table, std::size_t threads = 0);

}  // namespace kestrune
