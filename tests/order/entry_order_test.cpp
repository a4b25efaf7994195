// Entry ordering: the diminishing-gap sort against the algorithm written out directly.
#include "order/entry_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "order/entry_table.h"
#include "order/sort_key.h"
#include "support/oracles/reference_shell_sort.h"

namespace kestrune {
namespace {

// A table of entries with these keys, in this order; each text is its key and " text".
void fill(EntryTable& table, const std::vector<std::string>& keys) {
  table.start_listing();
  for (const auto& key : keys) {
    table.add_entry(key + " text");
    table.set_newest_key(key.size());
  }
}

// The order as reading positions counted from 1 (first, second, ...).
std::vector<std::size_t> order_of(const EntryTable& table) {
  std::vector<std::size_t> positions;
  for (const std::uint32_t entry : table.order())
    positions.push_back(std::size_t{entry} + 1);
  return positions;
}

TEST(EntryOrder, OrdersTheEntryNumbersByKey) {
  struct Row {
    std::string name;
    std::vector<std::string> keys;
    std::vector<std::size_t> order;
  };
  const std::vector<Row> rows = {
      {"no entries", {}, {}},
      {"one entry", {"ZIP.EXE"}, {1}},
      {"equal keys do not keep their reading order", {"B", "A", "A", "A"}, {3, 2, 4, 1}},
      {"upper case before lower case, empty key first",
       {"ARC.EXE", "arc.exe", "", "ZIP.EXE"},
       {3, 1, 4, 2}},
      {"a key that starts a longer one is the smaller", {"ABCD", "ABC.ZIP", "ABC"}, {3, 2, 1}},
      {"bytes from 128 up after ASCII", {"\xE9T.EXE", "ZZ.EXE", "a.exe"}, {2, 3, 1}},
      {"already sorted stays", {"", "A", "B", "B", "C", "a"}, {1, 2, 3, 4, 5, 6}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EntryTable table;
    fill(table, r.keys);
    order_entries(table);
    EXPECT_EQ(order_of(table), r.order);
    // Only the order numbers move: every entry keeps its own key and text.
    for (std::size_t i = 0; i < table.count(); ++i) {
      EXPECT_EQ(table.key(i), r.keys[i]);
      EXPECT_EQ(table.text(i), r.keys[i] + " text");
    }
  }
}

// The order the algorithm gives, as reading positions counted from 1.
std::vector<std::size_t> reference_order(const std::vector<std::string>& keys) {
  std::vector<std::size_t> positions;
  for (const std::uint32_t entry : test::reference_shell_sort(keys, key_greater))
    positions.push_back(std::size_t{entry} + 1);
  return positions;
}

TEST(EntryOrder, RandomKeysComeOutSortedInTheFixedOrder) {
  // Few short keys from few bytes, so that equal keys are common.
  const std::string alphabet = "AB.a\x80\xFF";
  std::mt19937 random(20260101);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, 3);
  const auto less = [](const std::string& a, const std::string& b) { return key_greater(b, a); };

  for (int round = 0; round < 400; ++round) {
    const std::size_t n = round < 390 ? static_cast<std::size_t>(round % 70) : 700;
    std::vector<std::string> keys(n);
    for (auto& k : keys) {
      for (int c = length(random); c > 0; --c)
        k.push_back(alphabet[pick(random)]);
    }
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(n) + " keys");

    EntryTable table;
    fill(table, keys);
    order_entries(table);
    std::vector<std::size_t> order = order_of(table);

    std::vector<std::size_t> sorted_numbers = order;
    std::sort(sorted_numbers.begin(), sorted_numbers.end());
    for (std::size_t i = 0; i < n; ++i)
      ASSERT_EQ(sorted_numbers[i], i + 1) << "not a permutation";

    std::vector<std::string> out;
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_EQ(table.key(i), keys[i]) << "a key left its entry";
      out.emplace_back(table.key(order[i] - 1));
    }
    EXPECT_TRUE(std::is_sorted(out.begin(), out.end(), less));
    EXPECT_EQ(order, reference_order(keys));
  }
}

// Keys of the field's shape (eight characters, a dot, an extension) and longer
// ones that share their first sixteen bytes, drawn from `distinct` names, in the
// order the pattern gives.
std::vector<std::string> pattern_keys(const std::string& pattern, std::size_t n,
                                      std::size_t distinct, std::mt19937& random) {
  std::vector<std::string> names(distinct);
  for (std::size_t i = 0; i < distinct; ++i) {
    std::string name;
    for (int c = 0; c < 8; ++c)
      name.push_back(static_cast<char>("AB9z\x80\xFF"[random() % 6]));
    if (i % 5 == 0) name += ".LONGER.NAME." + std::to_string(i % 7);  // past 16 bytes
    if (i % 11 == 0) name.resize(random() % 3);                       // short, or empty
    names[i] = name + (i % 2 == 0 ? ".ZIP" : ".ARJ");
  }
  std::vector<std::string> keys(n);
  for (std::size_t i = 0; i < n; ++i)
    keys[i] = names[pattern == "half duplicates" ? i / 2 % distinct : random() % distinct];
  const auto less = [](const std::string& a, const std::string& b) { return key_greater(b, a); };
  if (pattern == "distinct") {
    for (std::size_t i = 0; i < n; ++i)
      keys[i] += "#" + std::to_string(i);
  }
  if (pattern == "half duplicates") std::shuffle(keys.begin(), keys.end(), random);
  if (pattern == "all equal") std::fill(keys.begin(), keys.end(), names[0]);
  if (pattern == "half empty") {  // blank lines between the entries
    for (std::size_t i = 0; i < n; i += 2)
      keys[i].clear();
  }
  if (pattern == "sorted" || pattern == "reversed") std::sort(keys.begin(), keys.end(), less);
  if (pattern == "reversed") std::reverse(keys.begin(), keys.end());
  if (pattern == "alternating") {  // the larger half on even places: the worst case
    std::sort(keys.begin(), keys.end(), less);
    std::vector<std::string> mixed(n);
    for (std::size_t i = 0; i < n; ++i)
      mixed[i] = keys[i % 2 == 0 ? n / 2 + i / 2 : i / 2];
    keys.swap(mixed);
  }
  return keys;
}

TEST(EntryOrder, ManyInputsComeOutInTheOrderOfTheAlgorithm) {
  struct Row {
    std::string pattern;
    std::size_t n;
    std::size_t distinct;
  };
  const std::vector<Row> rows = {
      {"random", 5000, 40},
      {"random", 20000, 10000},
      {"random", 30000, 30000},
      {"half duplicates", 20001, 10001},
      {"half duplicates", 4096, 2048},
      {"all equal", 10000, 1},
      {"half empty", 30000, 500},
      {"half empty", 4097, 4097},
      {"sorted", 20000, 300},
      {"reversed", 20000, 300},
      {"reversed", 10000, 10000},
      {"alternating", 4096, 64},
      {"alternating", 2048, 2048},
      {"random", 1, 1},
      {"random", 2, 2},
      {"half duplicates", 3, 2},
  };
  std::mt19937 random(31);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.pattern + ", " + std::to_string(r.n) + " keys of " + std::to_string(r.distinct));
    const std::vector<std::string> keys = pattern_keys(r.pattern, r.n, r.distinct, random);
    EntryTable table;
    fill(table, keys);
    order_entries(table);
    ASSERT_EQ(order_of(table), reference_order(keys));
  }
}

}  // namespace
}  // namespace kestrune
