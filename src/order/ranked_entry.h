// A ranked entry: its key's rank and its number in one word, as the ordering
// moves it once the keys are ranked.
#pragma once

#include <cstdint>

namespace kestrune {

// The rank in the high half, the entry's number in the low half.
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

}  // namespace kestrune
