// The rank of each entry's key among the keys of the listing.
#pragma once

#include <cstdint>
#include <vector>

#include "order/entry_table.h"
#include "order/worker_pool.h"

namespace kestrune {

struct KeyRanks {
  // By entry number: how many keys are smaller than its key. Equal keys have equal
  // ranks, and a greater key a greater rank.
  std::vector<std::uint32_t> rank;
  std::uint32_t distinct = 0;  // how many different keys there are
};

// Sorts the keys once, in byte order, the work shared among the pool's threads.
KeyRanks rank_keys(const EntryTable& table, WorkerPool& workers);

}  // namespace kestrune
