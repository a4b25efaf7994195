#include "order/key_ranks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>
#include <vector>

#include "order/parallel_work.h"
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
constexpr std::size_t kKeysPerThread = 16384;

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

// Sorts the keys by their bytes, most significant first (a radix sort): each pass
// deals a range of keys, in place, into 257 piles by the byte at one depth, a key
// that has ended there coming first, and the piles are sorted on by the next byte.
// Small piles, and keys alike in all sixteen bytes of their heads, are sorted by
// comparing.
class KeySorter {
 public:
  KeySorter(const EntryTable& table, std::span<SortedKey> keys) : table_(table), keys_(keys) {}

  // Sorts the keys, the piles of the first byte that splits them shared among up
  // to `parts` threads.
  void sort(std::size_t parts) {
    const std::size_t n = keys_.size();
    std::array<std::size_t, kPiles + 1> bounds;
    std::size_t depth = 0;
    for (;; ++depth) {
      if (n < kSmallPile || depth == kHeadBytes) return compare_sort(0, n);
      const std::size_t one = deal(0, n, depth, bounds);
      if (one == kPiles) break;
      if (one == 0) return;  // every key ended here: they are all equal
    }
    // A thread takes the piles that begin in its share of the keys.
    std::vector<std::size_t> first_pile(parts + 1, kPiles);
    for (std::size_t part = 0, pile = 0; part < parts; ++part) {
      while (pile < kPiles && bounds[pile] < n * part / parts)
        ++pile;
      first_pile[part] = pile;
    }
    run_in_parallel(parts, [&](std::size_t part) {
      for (std::size_t pile = first_pile[part]; pile < first_pile[part + 1]; ++pile)
        sort_pile(bounds[pile], bounds[pile + 1], depth, pile);
    });
  }

 private:
  static constexpr std::size_t kPiles = 257;
  static constexpr std::size_t kSmallPile = 48;

  static std::size_t pile_of(const SortedKey& k, std::size_t depth) {
    if (k.length <= depth) return 0;
    return (k.head[depth / 8] >> (56 - 8 * (depth % 8)) & 0xFF) + 1;
  }

  // Deals keys [first, last) into piles by the byte at `depth`; bounds[p] becomes
  // where pile p starts. Returns kPiles, or, when the keys all fall on one pile,
  // that pile, and leaves them where they are.
  std::size_t deal(std::size_t first, std::size_t last, std::size_t depth,
                   std::array<std::size_t, kPiles + 1>& bounds) {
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

  // Sorts the keys of one pile of the byte at `depth`. The keys of pile 0 ended
  // there and are equal.
  void sort_pile(std::size_t first, std::size_t last, std::size_t depth, std::size_t pile) {
    if (pile == 0 || last - first < 2) return;
    std::array<std::size_t, kPiles + 1> bounds;
    for (++depth;; ++depth) {
      if (last - first < kSmallPile || depth == kHeadBytes) return compare_sort(first, last);
      const std::size_t one = deal(first, last, depth, bounds);
      if (one == kPiles) break;
      if (one == 0) return;
    }
    for (std::size_t p = 1; p < kPiles; ++p) {
      if (bounds[p + 1] - bounds[p] > 1) sort_pile(bounds[p], bounds[p + 1], depth, p);
    }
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

}  // namespace

KeyRanks rank_keys(const EntryTable& table, std::size_t threads) {
  const std::size_t n = table.count();
  LargeVector<SortedKey> keys(n);
  for (std::size_t i = 0; i < n; ++i)
    keys[i] = sorted_key(table.key(i), static_cast<std::uint32_t>(i));
  KeySorter(table, keys).sort(thread_count(n, kKeysPerThread, threads));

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
