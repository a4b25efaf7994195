/*
 * Orders ranked entries by their high 32 bits, either by insertion that gives up beyond a move
 * budget or by counting passes alternating between chain and scratch.
 */
#include "order/chain_sorts.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace kestrune {

bool insert_within(RankedEntry* chain, std::size_t length, std::size_t budget) {
  std::size_t moves = 0;
  for (std::size_t k = 1; k < length; ++k) {
    const RankedEntry x = chain[k];
    std::size_t j = k;
    // Stopping at an equal rank keeps equals in order.
    for (; j > 0 && rank_of(chain[j - 1]) > rank_of(x); --j)
      chain[j] = chain[j - 1];
    chain[j] = x;
    moves += k - j;
    // Tested only once x is back in place, so giving up loses no entry.
    if (moves > budget) return false;
  }
  return true;
}

void radix_sort(RankedEntry* chain, std::size_t length, RankedEntry* scratch) {
  constexpr unsigned kDigitBits = 11;
  constexpr std::size_t kDigits = std::size_t{1} << kDigitBits;
  RankedEntry rank_bits = 0;  // in the high half
  for (std::size_t i = 0; i < length; ++i)
    rank_bits |= chain[i];
  std::array<std::uint32_t, kDigits> next;
  RankedEntry* from = chain;
  RankedEntry* to = scratch;
  // The OR has the largest rank's highest set bit: ranks below 2048 need one pass.
  for (unsigned shift = 32; shift < 64 && (rank_bits >> shift) != 0; shift += kDigitBits) {
    const auto digit = [shift](RankedEntry e) { return (e >> shift) & (kDigits - 1); };
    next.fill(0);
    for (std::size_t i = 0; i < length; ++i)
      ++next[digit(from[i])];
    std::uint32_t place = 0;
    // Counts 2, 0, 3 become starting places 0, 2, 2.
    for (std::uint32_t& count : next)
      place += std::exchange(count, place);
    for (std::size_t i = 0; i < length; ++i)
      to[next[digit(from[i])]++] = from[i];
    std::swap(from, to);
  }
  // After an odd number of passes the result lies in scratch.
  if (from != chain) std::copy(from, from + length, chain);
}

}  // namespace kestrune
