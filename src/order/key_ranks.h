// The rank of each entry's key among the keys of the listing.
#pragma once

#include <cstdint>

#include "order/entry_table.h"
#include "order/rank_shell_sort.h"
#include "order/worker_pool.h"
#include "platform/large_memory.h"

namespace kestrune {

struct KeyRanks {
  // Entry i as ranked(rank, i), in the order of the entries. A key's rank is the
  // number of keys smaller than it: equal keys have equal ranks, and a greater key
  // a greater rank.
  LargeVector<RankedEntry> entries;
  std::uint32_t distinct = 0;  // how many different keys there are
};

// Sorts the keys once, in byte order, the work shared among the pool's threads.
KeyRanks rank_keys(const EntryTable& table, WorkerPool& workers);

}  // namespace kestrune
