// The diminishing-gap sort on ranks against the algorithm written out directly,
// on many inputs with heavy duplicates, with every way of finishing a chain and
// with threads; and the step the fast sort rests on: each pass is a stable sort
// of each chain.
#include "order/rank_shell_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace kestrune {
namespace {

// The algorithm as defined, on ranks: gaps n/2, n/4, ... 1; for each i from the
// start, walk back from i in steps of the gap while the earlier rank is strictly
// greater than the one a gap after it, exchanging the two.
std::vector<RankedEntry> direct_sort(std::vector<RankedEntry> a) {
  const std::size_t n = a.size();
  for (std::size_t gap = n / 2; gap > 0; gap /= 2) {
    for (std::size_t i = 0; i + gap < n; ++i) {
      for (std::size_t j = i; rank_of(a[j]) > rank_of(a[j + gap]);) {
        std::swap(a[j], a[j + gap]);
        if (j < gap) break;
        j -= gap;
      }
    }
  }
  return a;
}

// Each pass as a stable sort of every chain of elements a gap apart.
std::vector<RankedEntry> chain_sort(std::vector<RankedEntry> a) {
  const std::size_t n = a.size();
  std::vector<RankedEntry> chain;
  for (std::size_t gap = n / 2; gap > 0; gap /= 2) {
    for (std::size_t r = 0; r < gap; ++r) {
      chain.clear();
      for (std::size_t i = r; i < n; i += gap)
        chain.push_back(a[i]);
      std::stable_sort(chain.begin(), chain.end(),
                       [](RankedEntry x, RankedEntry y) { return rank_of(x) < rank_of(y); });
      for (std::size_t i = r, k = 0; i < n; i += gap)
        a[i] = chain[k++];
    }
  }
  return a;
}

enum class Pattern { Random, AllEqual, HalfDuplicates, Sorted, Reversed, Alternating, Sawtooth };

struct Input {
  std::vector<RankedEntry> entries;
  std::uint32_t highest_rank = 0;
};

// n entries whose ranks follow the pattern, drawn from `distinct` values.
Input make_input(Pattern pattern, std::size_t n, std::uint32_t distinct, std::mt19937& random) {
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
      case Pattern::Alternating:  // large ranks on even places, small on odd: the
                                  // worst case of these gaps when n is a power of 2
        ranks[i] = (i % 2 == 0 ? distinct / 2 : 0) + any(random) % std::max(1u, distinct / 2);
        break;
      case Pattern::Sawtooth:
        ranks[i] = static_cast<std::uint32_t>(i % 17) * (distinct / 17 + 1) % distinct;
        break;
    }
  }
  if (pattern == Pattern::HalfDuplicates) std::shuffle(ranks.begin(), ranks.end(), random);
  if (pattern == Pattern::Reversed) std::reverse(ranks.begin(), ranks.end());
  // Ranks run from 0 without gaps, as rank_keys gives them.
  std::vector<std::uint32_t> values = ranks;
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  Input input;
  for (std::size_t i = 0; i < n; ++i) {
    const auto rank = static_cast<std::uint32_t>(
        std::lower_bound(values.begin(), values.end(), ranks[i]) - values.begin());
    input.entries.push_back(ranked(rank, static_cast<std::uint32_t>(i)));
    input.highest_rank = std::max(input.highest_rank, rank);
  }
  return input;
}

const std::vector<std::pair<Pattern, std::string>> kPatterns = {
    {Pattern::Random, "random"},
    {Pattern::AllEqual, "all equal"},
    {Pattern::HalfDuplicates, "half duplicates"},
    {Pattern::Sorted, "sorted"},
    {Pattern::Reversed, "reversed"},
    {Pattern::Alternating, "alternating"},
    {Pattern::Sawtooth, "sawtooth"},
};

struct Tuning {
  std::string name;
  ShellSortTuning tuning;
};

// Every way of sorting a chain, on small inputs too: chains finished by the stable
// sort after their first move, and many threads on few entries.
const std::vector<Tuning> kTunings = {
    {"as built", {}},
    {"a stable sort after the first move", {0, 1, 32768, 128}},
    {"little insertion, many threads", {1, 5, 1, 1}},
};

TEST(RankShellSort, EachPassIsAStableSortOfEachChain) {
  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    const auto& [pattern, name] = kPatterns[static_cast<std::size_t>(round) % kPatterns.size()];
    const std::size_t n = static_cast<std::size_t>(round) * 7 % 1500;
    const auto distinct = static_cast<std::uint32_t>(1 + round % 9 * (round % 5) * 11);
    SCOPED_TRACE(name + ", " + std::to_string(n) + " entries, " + std::to_string(distinct) +
                 " values");
    const Input input = make_input(pattern, n, distinct, random);
    ASSERT_EQ(chain_sort(input.entries), direct_sort(input.entries));
  }
}

TEST(RankShellSort, GivesTheResultOfTheAlgorithmOnEveryInput) {
  std::mt19937 random(12);
  for (int round = 0; round < 700; ++round) {
    const auto& [pattern, name] = kPatterns[static_cast<std::size_t>(round) % kPatterns.size()];
    // Sizes around the limits of the ways a chain is sorted, and powers of two.
    std::size_t n = static_cast<std::size_t>(round) * 13 % 3000;
    if (round % 10 == 0) n = std::size_t{1} << (round / 10 % 13);
    const auto distinct = static_cast<std::uint32_t>(round % 4 == 0 ? 2 : 1 + round * 37 % 3000);
    const Input input = make_input(pattern, n, distinct, random);
    const std::vector<RankedEntry> expected = direct_sort(input.entries);
    for (const auto& t : kTunings) {
      SCOPED_TRACE(name + ", " + std::to_string(n) + " entries, " + std::to_string(distinct) +
                   " values, " + t.name);
      std::vector<RankedEntry> got = input.entries;
      shell_sort_ranks(got, input.highest_rank, t.tuning);
      ASSERT_EQ(got, expected);
    }
  }
}

TEST(RankShellSort, LargeInputsGiveTheResultOfTheAlgorithm) {
  std::mt19937 random(13);
  struct Row {
    Pattern pattern;
    std::size_t n;
    std::uint32_t distinct;
  };
  // Direct sorting is fast enough on these; the alternating pattern is quadratic
  // for it, so there each pass as a stable sort of its chains stands in.
  const std::vector<Row> rows = {
      {Pattern::Random, 200000, 20},     {Pattern::HalfDuplicates, 150001, 0},
      {Pattern::Random, 131072, 100000}, {Pattern::Sorted, 100000, 50},
      {Pattern::Reversed, 100000, 3000}, {Pattern::AllEqual, 65536, 1},
      {Pattern::Sawtooth, 99999, 17},    {Pattern::Alternating, 262144, 64},
  };
  for (const auto& r : rows) {
    const auto distinct = r.distinct == 0 ? static_cast<std::uint32_t>(r.n) : r.distinct;
    const Input input = make_input(r.pattern, r.n, distinct, random);
    const std::vector<RankedEntry> expected =
        r.pattern == Pattern::Alternating ? chain_sort(input.entries) : direct_sort(input.entries);
    for (const auto& t : kTunings) {
      SCOPED_TRACE(std::to_string(r.n) + " entries, " + std::to_string(distinct) + " values, " +
                   t.name);
      std::vector<RankedEntry> got = input.entries;
      shell_sort_ranks(got, input.highest_rank, t.tuning);
      ASSERT_EQ(got, expected);
    }
  }
}

}  // namespace
}  // namespace kestrune
