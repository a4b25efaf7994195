// The diminishing-gap insertion sort (gaps n/2, n/4, ... 1, an exchange only where
// the earlier rank is strictly greater) on 32-bit ranks, fast on every input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kestrune {

// An entry as the sort moves it: its key's rank in the high half, its number in the
// low half.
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

struct ShellSortTuning {
  // Insertion moves allowed per element of a chain before a stable sort finishes it.
  std::size_t moves_per_element = 4;
  // Threads for the passes of a gap with many chains; 0: as the machine allows.
  std::size_t threads = 0;
  // A thread takes at least this many entries of a pass, and of a gap whose chains
  // are short, at least this many chains.
  std::size_t entries_per_thread = 32768;
  std::size_t chains_per_thread = 128;
};

// Sorts the entries in place with exactly the result of the insertion sort of each
// gap. Each pass sorts every chain of elements a gap apart, and insertion with a
// strictly greater test is a stable sort of the chain: a chain whose insertion work
// grows too large is finished by another stable sort, with the same result.
void shell_sort_ranks(std::span<RankedEntry> entries, std::uint32_t highest_rank,
                      const ShellSortTuning& tuning = {});

}  // namespace kestrune
