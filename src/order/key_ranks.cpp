#include "order/key_ranks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>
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

// Sorts the keys by their bytes, most significant first (a radix sort): each step
// deals a range of keys, in place, into 257 piles by the byte at one depth, a key
// that has ended there coming first, and the piles are sorted on by the next byte.
// Small piles, and keys alike in all sixteen bytes of their heads, are sorted by
// comparing.
class KeySorter {
 public:
  static constexpr std::size_t kPiles = 257;
  using Bounds = std::array<std::size_t, kPiles + 1>;

  KeySorter(const EntryTable& table, std::span<SortedKey> keys) : table_(table), keys_(keys) {}

  struct Piles {
    Bounds bounds;      // pile p: the keys bounds[p] to bounds[p + 1]
    std::size_t depth;  // the keys of a pile are alike in their first `depth` bytes
    bool sorted;        // the piles need no more sorting
  };

  // Deals all keys into piles by the first byte in which they differ. Where they
  // do not differ, or there are few, it sorts them, as one pile.
  Piles deal_all() {
    Piles piles{{}, 0, false};
    const std::size_t n = keys_.size();
    for (;; ++piles.depth) {
      if (n < kSmallPile || piles.depth == kHeadBytes) break;
      const std::size_t one = deal(0, n, piles.depth, piles.bounds);
      if (one == kPiles) {
        ++piles.depth;
        return piles;
      }
      if (one == 0) break;  // every key ended here: they are all equal
    }
    compare_sort(0, n);
    piles.bounds.fill(n);
    piles.bounds[0] = 0;
    piles.sorted = true;
    return piles;
  }

  // Sorts keys [first, last), alike in their first `depth` bytes.
  void sort_pile(std::size_t first, std::size_t last, std::size_t depth) {
    if (last - first < 2) return;
    Bounds bounds;
    for (;; ++depth) {
      if (last - first < kSmallPile || depth == kHeadBytes) return compare_sort(first, last);
      const std::size_t one = deal(first, last, depth, bounds);
      if (one == kPiles) break;
      if (one == 0) return;  // all ended: equal
    }
    // Pile 0 holds the keys that ended at `depth`: they are equal.
    for (std::size_t p = 1; p < kPiles; ++p)
      sort_pile(bounds[p], bounds[p + 1], depth + 1);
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

// Below this many keys one thread ranks them: starting the others costs more.
constexpr std::size_t kShared = 16384;

}  // namespace

KeyRanks rank_keys(const EntryTable& table, WorkerPool& workers) {
  const std::size_t n = table.count();
  std::vector<SortedKey> keys(n);
  for (std::size_t i = 0; i < n; ++i)
    keys[i] = sorted_key(table.key(i), static_cast<std::uint32_t>(i));
  KeySorter sorter(table, keys);
  const KeySorter::Piles piles = sorter.deal_all();
  const auto& bounds = piles.bounds;

  // The piles are sorted and ranked apart, a share of neighbouring piles on each
  // thread: equal keys always fall on the same pile.
  const std::size_t shares = n < kShared ? 1 : 4 * workers.threads();
  std::vector<std::size_t> first_pile(shares + 1, KeySorter::kPiles);
  for (std::size_t share = 0, pile = 0; share < shares; ++share) {
    while (pile < KeySorter::kPiles && bounds[pile] < n * share / shares)
      ++pile;
    first_pile[share] = pile;
  }
  std::vector<std::uint32_t> distinct(shares, 0);
  KeyRanks ranks;
  ranks.rank.resize(n);
  workers.run(shares, [&](std::size_t share) {
    for (std::size_t pile = first_pile[share]; pile < first_pile[share + 1]; ++pile) {
      const std::size_t first = bounds[pile];
      const std::size_t last = bounds[pile + 1];
      if (!piles.sorted && pile != 0) sorter.sort_pile(first, last, piles.depth);
      // A key's rank is the number of keys smaller than it: the place of the first
      // of its equals.
      std::size_t equals_start = first;
      for (std::size_t i = first; i < last; ++i) {
        if (i == first || compare(table, keys[i - 1], keys[i]) != 0) {
          equals_start = i;
          ++distinct[share];
        }
        ranks.rank[keys[i].entry] = static_cast<std::uint32_t>(equals_start);
      }
    }
  });
  for (const std::uint32_t d : distinct)
    ranks.distinct += d;
  return ranks;
}

}  // namespace kestrune
