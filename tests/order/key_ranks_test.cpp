// Ranking the keys: a key's rank is the number of keys smaller than it, also where
// the first sixteen bytes decide nothing and when the keys are sorted in parts on
// several threads.
#include "order/key_ranks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "order/sort_key.h"
#include "order/worker_pool.h"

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

// The ranks as the ordering makes them: in the key order the ranking leaves in its
// room (where they never go down), then placed in the order of the entries.
struct Ranks {
  std::vector<RankedEntry> by_entry;
  std::uint32_t distinct = 0;
};
Ranks rank(const EntryTable& table, WorkerPool& workers) {
  const std::size_t n = table.count();
  std::vector<std::uint64_t> room(2 * n);
  const KeyRanks ranks = rank_keys(table, workers, room);
  EXPECT_EQ(ranks.in_key_order.data(), room.data());
  EXPECT_EQ(ranks.in_key_order.size(), n);
  EXPECT_TRUE(std::is_sorted(ranks.in_key_order.begin(), ranks.in_key_order.end(),
                             [](RankedEntry a, RankedEntry b) { return rank_of(a) < rank_of(b); }));
  std::vector<RankedEntry> by_entry(n, ~RankedEntry{0});
  place_by_entry(ranks.in_key_order, by_entry, workers);
  return {by_entry, ranks.distinct};
}

// Each rank counted afresh: the keys sorted by the library, and a key's rank the
// place of the first key not smaller than it.
void expect_ranks_follow_the_keys(const EntryTable& table, const Ranks& ranks) {
  const std::size_t n = table.count();
  ASSERT_EQ(ranks.by_entry.size(), n);
  const auto less = [](std::string_view a, std::string_view b) { return key_greater(b, a); };
  std::vector<std::string_view> sorted;
  for (std::size_t i = 0; i < n; ++i)
    sorted.push_back(table.key(i));
  std::sort(sorted.begin(), sorted.end(), less);
  for (std::size_t i = 0; i < n; ++i) {
    const auto smaller = std::lower_bound(sorted.begin(), sorted.end(), table.key(i), less);
    ASSERT_EQ(rank_of(ranks.by_entry[i]), smaller - sorted.begin()) << "entry " << i;
    ASSERT_EQ(entry_of(ranks.by_entry[i]), i);
  }
  const auto distinct = std::unique(sorted.begin(), sorted.end()) - sorted.begin();
  EXPECT_EQ(ranks.distinct, distinct);
}

TEST(KeyRanks, EqualKeysShareARankAndGreaterKeysHaveGreaterOnes) {
  std::mt19937 random(5);
  struct Row {
    std::string name;
    std::size_t n;
    std::size_t threads;
    std::size_t variety = kTrickyKeys.size();  // how many of the keys are drawn from
  };
  const std::vector<Row> rows = {
      {"no keys", 0, 1},
      {"each key once", kTrickyKeys.size(), 1},
      {"many copies, one thread", 5000, 1},
      {"many copies, one thread of a pool of three", 5000, 3},
      {"many copies, shared among three threads", 100000, 3},
      {"many copies, shared among eight threads", 100000, 8},
      {"one key for all", 30000, 3, 1},
      {"two keys, one the start of the other", 30000, 3, 2},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EntryTable table;
    table.start_listing();
    for (std::size_t i = 0; i < r.n; ++i) {
      const std::string& key = kTrickyKeys[r.n == kTrickyKeys.size() ? i : random() % r.variety];
      table.add_entry(key + " text");
      table.set_newest_key(key.size());
    }
    WorkerPool workers(r.threads);
    const Ranks ranks = rank(table, workers);
    expect_ranks_follow_the_keys(table, ranks);
    if (r.n >= kTrickyKeys.size()) {
      EXPECT_EQ(ranks.distinct, r.variety);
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
    WorkerPool workers(threads);
    expect_ranks_follow_the_keys(table, rank(table, workers));
  }
}

}  // namespace
}  // namespace kestrune
