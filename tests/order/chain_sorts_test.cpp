// The ways a chain is sorted by rank: each as a stable sort has it (equal ranks in
// the order they came), insertion stopping where its budget runs out with the
// chain's start sorted, and the radix sort for ranks of every width.
#include "order/chain_sorts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace kestrune {
namespace {

// `length` entries numbered in turn, their ranks drawn below 2^rank_bits.
std::vector<RankedEntry> chain_of(std::size_t length, unsigned rank_bits, std::mt19937& random) {
  std::vector<RankedEntry> chain(length);
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint64_t draw = std::uint64_t{random()} << 32 | random();
    const auto rank = rank_bits == 0 ? 0 : static_cast<std::uint32_t>(draw >> (64 - rank_bits));
    chain[i] = ranked(rank, static_cast<std::uint32_t>(i));
  }
  return chain;
}

std::vector<RankedEntry> stably_sorted(std::vector<RankedEntry> chain) {
  std::stable_sort(chain.begin(), chain.end(),
                   [](RankedEntry a, RankedEntry b) { return rank_of(a) < rank_of(b); });
  return chain;
}

TEST(ChainSorts, TheRadixSortIsAStableSortForRanksOfEveryWidth) {
  struct Row {
    std::size_t length;
    unsigned rank_bits;
  };
  const std::vector<Row> rows = {
      {0, 8},     {1, 8},     {2, 1},     {100, 0},   {100, 1},   {1000, 3},
      {5000, 11}, {5000, 12}, {5000, 22}, {3000, 23}, {3000, 32},
  };
  std::mt19937 random(21);
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.length) + " entries, ranks of " + std::to_string(r.rank_bits) +
                 " bits");
    std::vector<RankedEntry> chain = chain_of(r.length, r.rank_bits, random);
    const std::vector<RankedEntry> expected = stably_sorted(chain);
    std::vector<RankedEntry> scratch(r.length);
    radix_sort(chain.data(), chain.size(), scratch.data());
    EXPECT_EQ(chain, expected);
  }
}

TEST(ChainSorts, InsertionWithinItsBudgetSortsOrLeavesTheStartSortedAndTheRestAsItWas) {
  std::mt19937 random(22);
  for (const std::size_t budget : {std::size_t{0}, std::size_t{10}, std::size_t{100000}}) {
    SCOPED_TRACE("budget " + std::to_string(budget));
    std::vector<RankedEntry> chain = chain_of(300, 5, random);
    const std::vector<RankedEntry> before = chain;
    const bool sorted = insert_within(chain.data(), chain.size(), budget);
    EXPECT_EQ(sorted, budget == 100000);
    if (sorted) {
      EXPECT_EQ(chain, stably_sorted(before));
      continue;
    }
    // Where it stopped: the start is the stable sort of the start it had, the rest
    // as it was.
    std::size_t rest = chain.size();
    while (rest > 0 && chain[rest - 1] == before[rest - 1])
      --rest;
    const std::vector<RankedEntry> sorted_start =
        stably_sorted({before.begin(), before.begin() + static_cast<std::ptrdiff_t>(rest)});
    EXPECT_LT(rest, chain.size()) << "stopped before the end";
    EXPECT_TRUE(std::equal(sorted_start.begin(), sorted_start.end(), chain.begin()));
  }
}

}  // namespace
}  // namespace kestrune
