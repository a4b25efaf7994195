// Two sorted runs merged, whole or in shares found by halving: the same as a stable
// sort of the chain they stand in, interleaved or one before the other, with many
// equal ranks within each run and across the two.
#include "order/sorted_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace kestrune {
namespace {

// The chain the runs stand in, sorted stably by rank.
template <bool kInterleaved>
std::vector<RankedEntry> expected_merge(const std::vector<RankedEntry>& even,
                                        const std::vector<RankedEntry>& odd) {
  std::vector<RankedEntry> chain;
  if (kInterleaved) {
    for (std::size_t k = 0; k < even.size() + odd.size(); ++k)
      chain.push_back(k % 2 == 0 ? even[k / 2] : odd[k / 2]);
  } else {
    chain = even;
    chain.insert(chain.end(), odd.begin(), odd.end());
  }
  std::stable_sort(chain.begin(), chain.end(),
                   [](RankedEntry a, RankedEntry b) { return rank_of(a) < rank_of(b); });
  return chain;
}

std::vector<RankedEntry> sorted_run(std::size_t length, std::uint32_t ranks, std::uint32_t first,
                                    std::mt19937& random) {
  std::vector<std::uint32_t> drawn(length);
  for (auto& rank : drawn)
    rank = static_cast<std::uint32_t>(random() % ranks);
  std::sort(drawn.begin(), drawn.end());
  std::vector<RankedEntry> run;
  for (std::size_t i = 0; i < length; ++i)
    run.push_back(ranked(drawn[i], first + static_cast<std::uint32_t>(i)));
  return run;
}

template <bool kInterleaved>
void expect_merges(std::size_t even_length, std::size_t odd_length, std::uint32_t ranks,
                   std::mt19937& random) {
  const std::vector<RankedEntry> even = sorted_run(even_length, ranks, 0, random);
  const std::vector<RankedEntry> odd = sorted_run(odd_length, ranks, 1000000, random);
  const std::vector<RankedEntry> expected = expected_merge<kInterleaved>(even, odd);
  const SortedRuns<kInterleaved> runs(even, odd);
  for (const std::size_t shares : {std::size_t{1}, std::size_t{3}, std::size_t{8}}) {
    SCOPED_TRACE(std::to_string(shares) + " shares");
    std::vector<RankedEntry> merged(runs.size(), ~RankedEntry{0});
    for (std::size_t share = 0; share < shares; ++share) {
      const std::size_t first = runs.size() * share / shares;
      runs.merge(first, runs.size() * (share + 1) / shares, merged.data() + first);
    }
    EXPECT_EQ(merged, expected);
  }
}

TEST(SortedRuns, MergedInSharesAsAStableSortOfTheirChain) {
  struct Row {
    std::size_t even;
    std::size_t odd;
    std::uint32_t ranks;  // how many different ranks are drawn from
  };
  const std::vector<Row> rows = {
      {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {50, 49, 3}, {500, 500, 1}, {700, 300, 1000}, {1000, 999, 2},
  };
  std::mt19937 random(23);
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.even) + " and " + std::to_string(r.odd) + " entries, " +
                 std::to_string(r.ranks) + " ranks");
    if (r.even == r.odd || r.even == r.odd + 1) {
      SCOPED_TRACE("interleaved");
      expect_merges<true>(r.even, r.odd, r.ranks, random);
    }
    SCOPED_TRACE("one run before the other");
    expect_merges<false>(r.even, r.odd, r.ranks, random);
  }
}

}  // namespace
}  // namespace kestrune
