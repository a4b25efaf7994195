#include "order/key_ranks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "order/sort_key.h"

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
// The piles of one byte: pile 0 for the keys that have ended before it, pile b + 1
// for byte b.
constexpr std::size_t kPiles = 257;
using Bounds = std::array<std::size_t, kPiles + 1>;
// Below this many keys one thread ranks them: starting the others costs more.
constexpr std::size_t kShared = 16384;

std::uint64_t big_endian(const unsigned char* bytes) {
  std::uint64_t value;
  std::memcpy(&value, bytes, sizeof value);
  return std::endian::native == std::endian::little ? __builtin_bswap64(value) : value;
}

SortedKey sorted_key(std::string_view key, std::uint32_t entry) {
  unsigned char bytes[kHeadBytes] = {};
  std::memcpy(bytes, key.data(), std::min(key.size(), kHeadBytes));
  return {
      {big_endian(bytes), big_endian(bytes + 8)}, static_cast<std::uint32_t>(key.size()), entry};
}

std::size_t first_pile(std::string_view key) {
  return key.empty() ? 0 : static_cast<unsigned char>(key[0]) + std::size_t{1};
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

// Sorts the keys of a pile by their bytes, most significant first (a radix sort):
// each step deals a range of keys, in place, into the piles of the byte at one
// depth, and the piles are sorted on by the next byte. Small piles, and keys alike
// in all sixteen bytes of their heads, are sorted by comparing.
class PileSorter {
 public:
  PileSorter(const EntryTable& table, std::span<SortedKey> keys) : table_(table), keys_(keys) {}

  // Sorts keys [first, last), alike in their first `depth` bytes.
  void sort(std::size_t first, std::size_t last, std::size_t depth) {
    if (last - first < 2) return;
    Bounds bounds;
    for (;; ++depth) {
      if (last - first < kSmallPile || depth == kHeadBytes) return compare_sort(first, last);
      const std::size_t one = deal(first, last, depth, bounds);
      if (one == kPiles) break;
      if (one == 0) return;  // all ended here: they are equal
    }
    // Pile 0 holds the keys that ended at `depth`: they are equal.
    for (std::size_t p = 1; p < kPiles; ++p)
      sort(bounds[p], bounds[p + 1], depth + 1);
  }

 private:
  static constexpr std::size_t kSmallPile = 48;

  static std::size_t pile_of(const SortedKey& k, std::size_t depth) {
    if (k.length <= depth) return 0;
    return (k.head[depth / 8] >> (56 - 8 * (depth % 8)) & 0xFF) + 1;
  }

  // Deals keys [first, last) into piles by the byte at `depth`; bounds[p] becomes
  // where pile p starts. Returns kPiles, or, when the keys all fall on one pile,
  // that pile, and leaves them where they are.
  std::size_t deal(std::size_t first, std::size_t last, std::size_t depth, Bounds& bounds) {
    std::array<std::size_t, kPiles> count{};
    for (std::size_t i = first; i < last; ++i)
      ++count[pile_of(keys_[i], depth)];
    for (std::size_t p = 0; p < kPiles; ++p) {
      if (count[p] == last - first) return p;
    }
    bounds[0] = first;
    for (std::size_t p = 0; p < kPiles; ++p)
      bounds[p + 1] = bounds[p] + count[p];
    // In place, pile after pile: the key at the first unfilled place of a pile is
    // exchanged into the pile it belongs to until one of this pile comes.
    std::array<std::size_t, kPiles> next;
    std::copy_n(bounds.begin(), kPiles, next.begin());
    for (std::size_t p = 0; p < kPiles; ++p) {
      while (next[p] < bounds[p + 1]) {
        SortedKey& here = keys_[next[p]];
        const std::size_t q = pile_of(here, depth);
        if (q == p) {
          ++next[p];
        } else {
          std::swap(here, keys_[next[q]++]);
        }
      }
    }
    return kPiles;
  }

  void compare_sort(std::size_t first, std::size_t last) {
    const auto less = [this](const SortedKey& a, const SortedKey& b) {
      return compare(table_, a, b) < 0;
    };
    std::sort(keys_.begin() + static_cast<std::ptrdiff_t>(first),
              keys_.begin() + static_cast<std::ptrdiff_t>(last), less);
  }

  const EntryTable& table_;
  std::span<SortedKey> keys_;
};

// Shares of `count` items, the share s being items count * s / shares to the next.
std::size_t share_start(std::size_t count, std::size_t share, std::size_t shares) {
  return count * share / shares;
}

}  // namespace

KeyRanks rank_keys(const EntryTable& table, WorkerPool& workers) {
  const std::size_t n = table.count();
  const std::size_t shares = n < kShared ? 1 : workers.threads();

  // The keys are made straight into the piles of their first byte: each share of
  // the entries counts its keys by pile, then puts them in their places, the piles
  // one after the other and in each pile the shares in turn.
  std::vector<Bounds> places(shares);
  workers.run(shares, [&](std::size_t share) {
    Bounds& count = places[share];
    count.fill(0);
    for (std::size_t i = share_start(n, share, shares); i < share_start(n, share + 1, shares); ++i)
      ++count[first_pile(table.key(i))];
  });
  Bounds piles;
  std::size_t place = 0;
  for (std::size_t p = 0; p < kPiles; ++p) {
    piles[p] = place;
    for (Bounds& count : places)
      place += std::exchange(count[p], place);
  }
  piles[kPiles] = n;
  LargeVector<SortedKey> keys(n, LargeAllocator<SortedKey>(table.memory()));
  workers.run(shares, [&](std::size_t share) {
    Bounds& next = places[share];
    for (std::size_t i = share_start(n, share, shares); i < share_start(n, share + 1, shares);
         ++i) {
      const std::string_view key = table.key(i);
      keys[next[first_pile(key)]++] = sorted_key(key, static_cast<std::uint32_t>(i));
    }
  });

  // The piles are sorted and ranked apart, neighbouring piles of about the same
  // number of keys on each thread: equal keys are always on the same pile. Where
  // the keys share their first byte, one thread sorts them all.
  const std::size_t parts = n < kShared ? 1 : 4 * workers.threads();
  std::vector<std::size_t> first_pile_of(parts + 1, kPiles);
  for (std::size_t part = 0, p = 0; part < parts; ++part) {
    while (p < kPiles && piles[p] < share_start(n, part, parts))
      ++p;
    first_pile_of[part] = p;
  }
  PileSorter sorter(table, keys);
  std::vector<std::uint32_t> distinct(parts, 0);
  KeyRanks ranks{LargeVector<RankedEntry>(n, LargeAllocator<RankedEntry>(table.memory()))};
  workers.run(parts, [&](std::size_t part) {
    for (std::size_t p = first_pile_of[part]; p < first_pile_of[part + 1]; ++p) {
      const std::size_t first = piles[p];
      const std::size_t last = piles[p + 1];
      if (p != 0) sorter.sort(first, last, 1);  // pile 0: the empty keys
      // A key's rank is the number of keys smaller than it: the place of the first
      // of its equals.
      std::size_t equals_start = first;
      for (std::size_t i = first; i < last; ++i) {
        if (i == first || compare(table, keys[i - 1], keys[i]) != 0) {
          equals_start = i;
          ++distinct[part];
        }
        const std::uint32_t entry = keys[i].entry;
        ranks.entries[entry] = ranked(static_cast<std::uint32_t>(equals_start), entry);
      }
    }
  });
  for (const std::uint32_t d : distinct)
    ranks.distinct += d;
  return ranks;
}

}  // namespace kestrune
