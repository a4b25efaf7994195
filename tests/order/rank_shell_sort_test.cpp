// The diminishing-gap sort on ranks against the algorithm written out directly, on
// many inputs with heavy duplicates, on one thread and shared among several, with
// the radix sort finishing chains; and the step the fast sort rests on: each pass
// is a stable sort of each chain.
#include "order/rank_shell_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "order/worker_pool.h"
#include "support/oracles/reference_shell_sort.h"

namespace kestrune {
namespace {

// The order numbers the algorithm gives for these ranks.
std::vector<std::uint32_t> reference_order(const std::vector<std::uint32_t>& ranks) {
  return test::reference_shell_sort(ranks, [](std::uint32_t a, std::uint32_t b) { return a > b; });
}

// Each pass as a stable sort of every chain of elements a gap apart: the same order
// as the algorithm, and fast on every input, so that it stands in for the algorithm
// on the large inputs where insertion is quadratic.
std::vector<std::uint32_t> chain_sort_order(const std::vector<std::uint32_t>& ranks) {
  const std::size_t n = ranks.size();
  std::vector<std::uint32_t> order(n);
  for (std::size_t i = 0; i < n; ++i)
    order[i] = static_cast<std::uint32_t>(i);
  std::vector<std::uint32_t> chain;
  for (std::size_t gap = n / 2; gap > 0; gap /= 2) {
    for (std::size_t r = 0; r < gap; ++r) {
      chain.clear();
      for (std::size_t i = r; i < n; i += gap)
        chain.push_back(order[i]);
      std::stable_sort(chain.begin(), chain.end(),
                       [&](std::uint32_t x, std::uint32_t y) { return ranks[x] < ranks[y]; });
      for (std::size_t i = r, k = 0; i < n; i += gap)
        order[i] = chain[k++];
    }
  }
  return order;
}

std::vector<std::uint32_t> sorted_order(const std::vector<std::uint32_t>& ranks,
                                        WorkerPool& workers, std::size_t moves_per_element) {
  std::vector<RankedEntry> entries;
  for (std::size_t i = 0; i < ranks.size(); ++i)
    entries.push_back(ranked(ranks[i], static_cast<std::uint32_t>(i)));
  std::vector<RankedEntry> spare(entries.size());
  std::vector<std::uint32_t> order;
  for (const RankedEntry e : shell_sort_ranks(entries, spare, workers, moves_per_element))
    order.push_back(entry_of(e));
  return order;
}

enum class Pattern {
  Random,
  AllEqual,
  HalfDuplicates,
  Sorted,
  Reversed,
  Alternating,
  Sawtooth,
  ByPlaceModThree
};

const std::vector<std::pair<Pattern, std::string>> kPatterns = {
    {Pattern::Random, "random"},
    {Pattern::AllEqual, "all equal"},
    {Pattern::HalfDuplicates, "half duplicates"},
    {Pattern::Sorted, "sorted"},
    {Pattern::Reversed, "reversed"},
    {Pattern::Alternating, "alternating"},
    {Pattern::Sawtooth, "sawtooth"},
    {Pattern::ByPlaceModThree, "by place mod three"},
};

// n ranks that follow the pattern, drawn from `distinct` values.
std::vector<std::uint32_t> make_ranks(Pattern pattern, std::size_t n, std::uint32_t distinct,
                                      std::mt19937& random) {
  std::uniform_int_distribution<std::uint32_t> any(0, distinct - 1);
  std::vector<std::uint32_t> ranks(n);
  for (std::size_t i = 0; i < n; ++i) {
    switch (pattern) {
      case Pattern::Random:
        ranks[i] = any(random);
        break;
      case Pattern::AllEqual:
        ranks[i] = 0;
        break;
      case Pattern::HalfDuplicates:  // every value twice, anywhere
        ranks[i] = static_cast<std::uint32_t>(i / 2);
        break;
      case Pattern::Sorted:
      case Pattern::Reversed:
        ranks[i] = static_cast<std::uint32_t>(i * distinct / std::max<std::size_t>(n, 1));
        break;
      case Pattern::Alternating:  // large values on even places, small on odd ones:
                                  // the worst case of these gaps when n is a power of 2
        ranks[i] = (i % 2 == 0 ? distinct / 2 : 0) + any(random) % std::max(1u, distinct / 2);
        break;
      case Pattern::Sawtooth:
        ranks[i] = static_cast<std::uint32_t>(i % 17) * (distinct / 17 + 1) % distinct;
        break;
      case Pattern::ByPlaceModThree:  // the largest values where i % 3 is 0, the smallest
                                      // where it is 2: for n = 3 * 2^k insertion of the last
                                      // gap is quadratic
        ranks[i] = static_cast<std::uint32_t>(2 - i % 3) * distinct + any(random);
        break;
    }
  }
  if (pattern == Pattern::HalfDuplicates) std::shuffle(ranks.begin(), ranks.end(), random);
  if (pattern == Pattern::Reversed) std::reverse(ranks.begin(), ranks.end());
  return ranks;
}

TEST(RankShellSort, EachPassIsAStableSortOfEachChain) {
  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    const auto& [pattern, name] = kPatterns[static_cast<std::size_t>(round) % kPatterns.size()];
    const std::size_t n = static_cast<std::size_t>(round) * 7 % 1500;
    const auto distinct = static_cast<std::uint32_t>(1 + round % 9 * (round % 5) * 11);
    SCOPED_TRACE(name + ", " + std::to_string(n) + " entries, " + std::to_string(distinct) +
                 " values");
    const std::vector<std::uint32_t> ranks = make_ranks(pattern, n, distinct, random);
    ASSERT_EQ(chain_sort_order(ranks), reference_order(ranks));
  }
}

// Small inputs on one thread: sizes around the ways a pass goes (gaps that halve
// an even gap merge, the others insert), powers of two and one less.
TEST(RankShellSort, GivesTheResultOfTheAlgorithmOnSmallInputs) {
  WorkerPool workers(1);
  std::mt19937 random(12);
  for (int round = 0; round < 700; ++round) {
    const auto& [pattern, name] = kPatterns[static_cast<std::size_t>(round) % kPatterns.size()];
    std::size_t n = static_cast<std::size_t>(round) * 13 % 3000;
    if (round % 10 == 0) n = std::size_t{1} << (round / 10 % 13);
    if (round % 10 == 5) n = (std::size_t{1} << (round / 10 % 13)) - 1;
    const auto distinct = static_cast<std::uint32_t>(round % 4 == 0 ? 2 : 1 + round * 37 % 3000);
    const std::vector<std::uint32_t> ranks = make_ranks(pattern, n, distinct, random);
    const std::vector<std::uint32_t> expected = reference_order(ranks);
    for (const std::size_t moves : {std::size_t{8}, std::size_t{4}, std::size_t{0}}) {
      SCOPED_TRACE(name + ", " + std::to_string(n) + " entries, " + std::to_string(distinct) +
                   " values, " + std::to_string(moves) + " moves per element");
      ASSERT_EQ(sorted_order(ranks, workers, moves), expected);
    }
  }
}

// Inputs large enough that the passes are shared among threads: by chains, and for
// the last gaps by pieces of one chain's merge.
TEST(RankShellSort, GivesTheResultOfTheAlgorithmOnLargeInputsWithThreads) {
  std::mt19937 random(13);
  struct Row {
    Pattern pattern;
    std::size_t n;
    std::uint32_t distinct;
  };
  // The reference is fast enough on these; where insertion is quadratic, each
  // pass as a stable sort of its chains stands in for it.
  const std::vector<Row> rows = {
      {Pattern::Random, 200000, 20},         {Pattern::HalfDuplicates, 150001, 0},
      {Pattern::Random, 131072, 100000},     {Pattern::Sorted, 100000, 50},
      {Pattern::Reversed, 100000, 3000},     {Pattern::AllEqual, 65536, 1},
      {Pattern::Sawtooth, 99999, 17},        {Pattern::Random, 16383, 5},
      {Pattern::Alternating, 262144, 64},    {Pattern::Alternating, 100000, 64},
      {Pattern::ByPlaceModThree, 98304, 40}, {Pattern::ByPlaceModThree, 65535, 40},
  };
  WorkerPool one(1);
  WorkerPool three(3);
  WorkerPool eight(8);
  for (const auto& r : rows) {
    const auto distinct = r.distinct == 0 ? static_cast<std::uint32_t>(r.n) : r.distinct;
    const std::vector<std::uint32_t> ranks = make_ranks(r.pattern, r.n, distinct, random);
    const bool quadratic =
        r.pattern == Pattern::Alternating || r.pattern == Pattern::ByPlaceModThree;
    const std::vector<std::uint32_t> expected =
        quadratic ? chain_sort_order(ranks) : reference_order(ranks);
    for (WorkerPool* workers : {&one, &three, &eight}) {
      for (const std::size_t moves : {std::size_t{8}, std::size_t{4}, std::size_t{0}}) {
        SCOPED_TRACE(std::to_string(r.n) + " entries, " + std::to_string(distinct) + " values, " +
                     std::to_string(workers->threads()) + " threads, " + std::to_string(moves) +
                     " moves per element");
        ASSERT_EQ(sorted_order(ranks, *workers, moves), expected);
      }
    }
  }
}

}  // namespace
}  // namespace kestrune
