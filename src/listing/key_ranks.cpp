#include "listing/key_ranks.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "listing/entry_order.h"
#include "listing/parallel_work.h"

namespace kestrune {

namespace {

// A key as the sort sees it: its first sixteen bytes as two big-endian numbers
// (zeros after a shorter key), so that comparing two file names is comparing
// integers, without a look at the texts.
struct SortedKey {
  std::uint64_t head[2];
  std::uint32_t length;
  std::uint32_t entry;
};

constexpr std::size_t kHeadBytes = 16;
constexpr std::size_t kKeysPerThread = 32768;

SortedKey sorted_key(std::string_view key, std::uint32_t entry) {
  unsigned char bytes[kHeadBytes] = {};
  std::memcpy(bytes, key.data(), std::min(key.size(), kHeadBytes));
  SortedKey k{{0, 0}, static_cast<std::uint32_t>(key.size()), entry};
  for (std::size_t i = 0; i < kHeadBytes; ++i)
    k.head[i / 8] = k.head[i / 8] << 8 | bytes[i];
  return k;
}

// Negative, zero or positive as a is smaller than, equal to or greater than b.
// With equal heads, keys of at most sixteen bytes differ only in length, the
// shorter being the start of the longer; otherwise the bytes after the head decide.
int compare(const EntryTable& table, const SortedKey& a, const SortedKey& b) {
  if (a.head[0] != b.head[0]) return a.head[0] < b.head[0] ? -1 : 1;
  if (a.head[1] != b.head[1]) return a.head[1] < b.head[1] ? -1 : 1;
  if (a.length <= kHeadBytes && b.length <= kHeadBytes) {
    return a.length == b.length ? 0 : a.length < b.length ? -1 : 1;
  }
  const auto rest = [&table](const SortedKey& k) {
    return table.key(k.entry).substr(std::min<std::size_t>(k.length, kHeadBytes));
  };
  const std::string_view ra = rest(a);
  const std::string_view rb = rest(b);
  if (key_greater(ra, rb)) return 1;
  return key_greater(rb, ra) ? -1 : 0;
}

// Sorts the keys: parts sorted side by side, then merged pairwise.
void sort_keys(const EntryTable& table, LargeVector<SortedKey>& keys, std::size_t threads) {
  const auto less = [&table](const SortedKey& a, const SortedKey& b) {
    return compare(table, a, b) < 0;
  };
  const std::size_t parts = thread_count(keys.size(), kKeysPerThread, threads);
  if (parts == 1) {
    std::sort(keys.begin(), keys.end(), less);
    return;
  }
  std::vector<std::size_t> bounds(parts + 1);
  for (std::size_t p = 0; p <= parts; ++p)
    bounds[p] = keys.size() * p / parts;
  const auto at = [](LargeVector<SortedKey>& v, std::size_t i) {
    return v.begin() + static_cast<std::ptrdiff_t>(i);
  };
  run_in_parallel(
      parts, [&](std::size_t p) { std::sort(at(keys, bounds[p]), at(keys, bounds[p + 1]), less); });

  LargeVector<SortedKey> other(keys.size());
  while (bounds.size() > 2) {
    const std::size_t runs = bounds.size() - 1;
    run_in_parallel((runs + 1) / 2, [&](std::size_t m) {
      const std::size_t first = bounds[2 * m];
      const std::size_t middle = bounds[std::min(2 * m + 1, runs)];
      const std::size_t last = bounds[std::min(2 * m + 2, runs)];
      std::merge(at(keys, first), at(keys, middle), at(keys, middle), at(keys, last),
                 at(other, first), less);
    });
    std::vector<std::size_t> merged;
    for (std::size_t i = 0; i < bounds.size(); i += 2)
      merged.push_back(bounds[i]);
    if (merged.back() != keys.size()) merged.push_back(keys.size());
    bounds.swap(merged);
    keys.swap(other);
  }
}

}  // namespace

KeyRanks rank_keys(const EntryTable& table, std::size_t threads) {
  const std::size_t n = table.count();
  LargeVector<SortedKey> keys(n);
  for (std::size_t i = 0; i < n; ++i)
    keys[i] = sorted_key(table.key(i), static_cast<std::uint32_t>(i));
  sort_keys(table, keys, threads);

  KeyRanks ranks;
  ranks.rank.resize(n);
  ranks.ascending.resize(n);
  std::uint32_t rank = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && compare(table, keys[i - 1], keys[i]) != 0) ++rank;
    ranks.rank[keys[i].entry] = rank;
    ranks.ascending[i] = keys[i].entry;
  }
  ranks.distinct = n == 0 ? 0 : rank + 1;
  return ranks;
}

}  // namespace kestrune
