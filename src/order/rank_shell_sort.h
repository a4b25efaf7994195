// The diminishing-gap insertion sort (gaps n/2, n/4, ... 1, an exchange only where
// the earlier rank is strictly greater) on 32-bit ranks, in n log n on every input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/large_memory.h"

namespace kestrune {

// An entry with its key's rank: the rank in the high half, its number in the low
// half.
using RankedEntry = std::uint64_t;

inline RankedEntry ranked(std::uint32_t rank, std::uint32_t entry) {
  return std::uint64_t{rank} << 32 | entry;
}
inline std::uint32_t rank_of(RankedEntry e) {
  return static_cast<std::uint32_t>(e >> 32);
}
inline std::uint32_t entry_of(RankedEntry e) {
  return static_cast<std::uint32_t>(e);
}

// Fills `order` with the entry numbers in the order the sort leaves the entries.
// `ranked` holds entry i as ranked(rank, i) at place i, a rank being the number of
// smaller keys (equal keys, equal ranks); `order` is as long.
//
// The pass of a gap sorts every chain of elements a gap apart, and insertion with a
// strictly greater test sorts stably. So a pass can be made without moving anything
// a gap at a time: take the elements in the order of their ranks, equal ranks in the
// order of their positions, and give each the next free place of its chain.
void shell_sort_ranks(std::span<const RankedEntry> ranked, std::span<std::uint32_t> order,
                      LargeMemory& memory = heap_memory());

}  // namespace kestrune
