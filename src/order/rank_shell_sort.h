// The diminishing-gap insertion sort (gaps n/2, n/4, ... 1, an exchange only where
// the earlier rank is strictly greater) on 32-bit ranks, fast on every input.
#pragma once

#include <cstddef>
#include <span>

#include "order/ranked_entry.h"
#include "order/worker_pool.h"

namespace kestrune {

// Sorts the entries with exactly the result of the insertion sort of each gap, the
// chains of each pass shared among the pool's threads; the passes go from one of
// `entries` and `spare` (as long) to the other, and the one returned holds the
// sorted entries.
//
// The pass of a gap sorts every chain of elements a gap apart, and insertion with
// a strictly greater test sorts it stably: so a chain may be sorted any stable way
// with the same result. Where the gap before was exactly twice this one, a chain is
// two sorted chains interleaved, and they are merged; otherwise the chain is
// insertion-sorted, and sorted by a radix sort of its ranks instead where insertion
// takes more than `moves_per_element` moves per element of the chain (the tests
// set 0 to have the radix sort finish every chain that is not in order).
std::span<RankedEntry> shell_sort_ranks(std::span<RankedEntry> entries,
                                        std::span<RankedEntry> spare, WorkerPool& workers,
                                        std::size_t moves_per_element = 4);

}  // namespace kestrune
