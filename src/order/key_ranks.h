// The rank of each entry's key among the keys of the listing.
#pragma once

#include <cstdint>
#include <span>

#include "order/entry_table.h"
#include "order/ranked_entry.h"
#include "order/worker_pool.h"

namespace kestrune {

struct KeyRanks {
  // Each entry i as ranked(rank, i), in the order of the keys (equal keys in no
  // particular order). A key's rank is the number of keys smaller than it: equal
  // keys have equal ranks, and a greater key a greater rank.
  std::span<RankedEntry> in_key_order;
  std::uint32_t distinct = 0;  // how many different keys there are
};

// Sorts the keys once, in byte order, the work shared among the pool's threads.
// The keys are sorted in `room`, two words for each entry, whose first count()
// words then hold the ranked entries; the rest is free for the steps after.
KeyRanks rank_keys(const EntryTable& table, WorkerPool& workers, std::span<std::uint64_t> room);

// The ranked entries in the order of the entries: by_entry[i] is entry i's.
void place_by_entry(std::span<const RankedEntry> in_key_order, std::span<RankedEntry> by_entry,
                    WorkerPool& workers);

}  // namespace kestrune
