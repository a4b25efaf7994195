// Ranking the keys: equal keys share a rank, a greater key has a greater rank, and
// the entries in ascending order, also where the first sixteen bytes decide
// nothing and when the keys are sorted in parts on several threads.
#include "order/key_ranks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "order/sort_key.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

using namespace std::string_literals;

const std::vector<std::string> kTrickyKeys = {
    "",
    "A",
    "A\0"s,
    "A\0\0"s,
    "B",
    "ABCDEFGH",
    "ABCDEFGH\0"s,
    "ABCDEFGHI",
    "ABCDEFGHIJKLMNO",
    "ABCDEFGHIJKLMNOP",
    "ABCDEFGHIJKLMNOP\0"s,
    "ABCDEFGHIJKLMNOPQ",
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ1",
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ2",
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ\x80",
    "\x80",
    "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF",
    "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF",
    "a",
    "ZIP.EXE",
    "ZIP.EXF",
};

void expect_ranks_follow_the_keys(const EntryTable& table, const KeyRanks& ranks) {
  const std::size_t n = table.count();
  ASSERT_EQ(ranks.rank.size(), n);
  ASSERT_EQ(ranks.ascending.size(), n);
  std::vector<bool> seen(n, false);
  for (std::size_t i = 0; i < n; ++i) {
    ASSERT_LT(ranks.ascending[i], n);
    seen[ranks.ascending[i]] = true;
    ASSERT_LT(ranks.rank[i], ranks.distinct);
    if (i > 0) {
      const std::uint32_t before = ranks.ascending[i - 1];
      const std::uint32_t here = ranks.ascending[i];
      ASSERT_FALSE(key_greater(table.key(before), table.key(here))) << "place " << i;
      // Ranks run from 0 without gaps: one more exactly where the key grows.
      const bool grows = key_greater(table.key(here), table.key(before));
      ASSERT_EQ(ranks.rank[here], ranks.rank[before] + (grows ? 1u : 0u)) << "place " << i;
    }
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), static_cast<std::ptrdiff_t>(n));
  if (n > 0) {
    EXPECT_EQ(ranks.rank[ranks.ascending[0]], 0u);
    EXPECT_EQ(ranks.rank[ranks.ascending[n - 1]], ranks.distinct - 1);
  }
}

TEST(KeyRanks, EqualKeysShareARankAndGreaterKeysHaveGreaterOnes) {
  std::mt19937 random(5);
  struct Row {
    std::string name;
    std::size_t n;
    std::size_t threads;
  };
  const std::vector<Row> rows = {
      {"no keys", 0, 1},
      {"each key once", kTrickyKeys.size(), 1},
      {"many copies, one thread", 5000, 1},
      {"many copies, sorted in three parts", 100000, 3},
      {"many copies, threads as the machine allows", 100000, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EntryTable table;
    table.start_listing();
    for (std::size_t i = 0; i < r.n; ++i) {
      const std::string& key =
          kTrickyKeys[r.n == kTrickyKeys.size() ? i : random() % kTrickyKeys.size()];
      table.add_entry(key + " text");
      table.set_newest_key(key.size());
    }
    const KeyRanks ranks = rank_keys(table, r.threads);
    expect_ranks_follow_the_keys(table, ranks);
    if (r.n >= kTrickyKeys.size()) {
      EXPECT_EQ(ranks.distinct, kTrickyKeys.size());
    }
  }
}

// Keys of every length up to 24 bytes over four bytes, NUL and 0xFF among them:
// long runs of keys alike in their first bytes, many ending at each depth.
TEST(KeyRanks, KeysOfEveryLengthAlikeInLongPrefixes) {
  std::mt19937 random(11);
  const std::string alphabet = "AB\0\xFF"s;
  for (const std::size_t threads : {std::size_t{1}, std::size_t{3}}) {
    SCOPED_TRACE(threads);
    EntryTable table;
    table.start_listing();
    for (std::size_t i = 0; i < 60000; ++i) {
      std::string key(random() % 25, 'A');
      for (std::size_t j = random() % 12; j < key.size(); ++j)
        key[j] = alphabet[random() % alphabet.size()];
      table.add_entry(key + " text");
      table.set_newest_key(key.size());
    }
    expect_ranks_follow_the_keys(table, rank_keys(table, threads));
  }
}

}  // namespace
}  // namespace kestrune
