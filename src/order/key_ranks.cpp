#include "order/key_ranks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "order/narrow_in_place.h"
#include "order/sort_key.h"

namespace kestrune {

namespace {

// A key as the sort sees it, in 16 bytes: its first twelve bytes as one big-endian
// number (zeros after a shorter key), the entry number below the last four, so
// that comparing two file names of the 8.3 form is comparing two pairs of
// integers, without a look at the texts.
struct SortedKey {
  std::uint64_t head;   // bytes 0 to 7
  std::uint64_t lower;  // bytes 8 to 11, then the entry number

  std::uint32_t entry() const { return static_cast<std::uint32_t>(lower); }
  std::uint64_t prefix_end() const { return lower >> 32; }
};

constexpr std::size_t kPrefixBytes = 12;
// The piles of one byte: pile 0 for the keys that have ended before it, pile b + 1
// for byte b.
constexpr std::size_t kPiles = 257;
using Bounds = std::array<std::size_t, kPiles + 1>;

std::uint64_t big_endian(const unsigned char* bytes, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i)
    value = value << 8 | bytes[i];
  return value;
}

SortedKey sorted_key(std::string_view key, std::uint32_t entry) {
  unsigned char bytes[kPrefixBytes] = {};
  std::memcpy(bytes, key.data(), std::min(key.size(), kPrefixBytes));
  return {big_endian(bytes, 8), big_endian(bytes + 8, 4) << 32 | entry};
}

std::size_t first_pile(std::string_view key) {
  return key.empty() ? 0 : static_cast<unsigned char>(key[0]) + std::size_t{1};
}

// Negative, zero or positive as a is smaller than, equal to or greater than b.
// With equal prefixes, keys of at most twelve bytes differ only in length, the
// shorter being the start of the longer; otherwise the bytes after the prefix
// decide.
int compare(const EntryTable& table, const SortedKey& a, const SortedKey& b) {
  if (a.head != b.head) return a.head < b.head ? -1 : 1;
  if (a.prefix_end() != b.prefix_end()) return a.prefix_end() < b.prefix_end() ? -1 : 1;
  const std::string_view ka = table.key(a.entry());
  const std::string_view kb = table.key(b.entry());
  if (ka.size() <= kPrefixBytes && kb.size() <= kPrefixBytes) {
    return ka.size() == kb.size() ? 0 : ka.size() < kb.size() ? -1 : 1;
  }
  const std::string_view ra = ka.substr(std::min(ka.size(), kPrefixBytes));
  const std::string_view rb = kb.substr(std::min(kb.size(), kPrefixBytes));
  if (key_greater(ra, rb)) return 1;
  return key_greater(rb, ra) ? -1 : 0;
}

// Sorts the keys of a pile by their bytes, most significant first (a radix sort):
// each step deals a range of keys, in place, into the piles of the byte at one
// depth, and the piles are sorted on by the next byte. Small piles, and keys alike
// in all twelve bytes of their prefixes, are sorted by comparing.
class PileSorter {
 public:
  PileSorter(const EntryTable& table, std::span<SortedKey> keys) : table_(table), keys_(keys) {}

  // Sorts keys [first, last), alike in their first `depth` bytes.
  void sort(std::size_t first, std::size_t last, std::size_t depth) {
    if (last - first < 2) return;
    Bounds bounds;
    for (;; ++depth) {
      if (last - first < kSmallPile || depth == kPrefixBytes) return compare_sort(first, last);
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

  // A zero byte in the prefix is where a shorter key has ended, or a NUL: only then
  // does the key's length decide.
  std::size_t pile_of(const SortedKey& k, std::size_t depth) const {
    const std::uint64_t byte =
        (depth < 8 ? k.head >> (56 - 8 * depth) : k.prefix_end() >> (24 - 8 * (depth - 8))) & 0xFF;
    if (byte != 0) return byte + 1;
    return table_.key(k.entry()).size() <= depth ? 0 : 1;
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

KeyRanks rank_keys(const EntryTable& table, WorkerPool& workers, std::span<std::uint64_t> room) {
  const std::size_t n = table.count();
  const std::size_t shares = workers.parts_for(n);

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
  static_assert(sizeof(SortedKey) == 2 * sizeof(std::uint64_t));
  const std::span<SortedKey> keys(reinterpret_cast<SortedKey*>(room.data()), n);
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
  const std::size_t parts = workers.parts_for(n);
  std::vector<std::size_t> first_pile_of(parts + 1, kPiles);
  for (std::size_t part = 0, p = 0; part < parts; ++part) {
    while (p < kPiles && piles[p] < share_start(n, part, parts))
      ++p;
    first_pile_of[part] = p;
  }
  PileSorter sorter(table, keys);
  std::vector<std::uint32_t> distinct(parts, 0);
  workers.run(parts, [&](std::size_t part) {
    for (std::size_t p = first_pile_of[part]; p < first_pile_of[part + 1]; ++p) {
      const std::size_t first = piles[p];
      const std::size_t last = piles[p + 1];
      // Pile 0 holds the empty keys: equal, and in order already.
      if (p != 0) sorter.sort(first, last, 1);
      // A key's rank is the number of keys smaller than it: the place of the first
      // of its equals. The ranked entry takes the first word of its key, which is
      // not looked at again.
      std::size_t equals_start = first;
      SortedKey before{};
      for (std::size_t i = first; i < last; ++i) {
        const SortedKey key = keys[i];
        if (i == first || (p != 0 && compare(table, before, key) != 0)) {
          equals_start = i;
          ++distinct[part];
        }
        before = key;
        keys[i].head = ranked(static_cast<std::uint32_t>(equals_start), key.entry());
      }
    }
  });
  KeyRanks ranks{{reinterpret_cast<RankedEntry*>(room.data()), n}};
  narrow_in_place<SortedKey, RankedEntry>(keys.data(), ranks.in_key_order.data(), n, workers,
                                          [](const SortedKey& k) { return k.head; });
  for (const std::uint32_t d : distinct)
    ranks.distinct += d;
  return ranks;
}

void place_by_entry(std::span<const RankedEntry> in_key_order, std::span<RankedEntry> by_entry,
                    WorkerPool& workers) {
  const std::size_t n = in_key_order.size();
  const std::size_t shares = workers.parts_for(n);
  workers.run(shares, [&](std::size_t share) {
    for (std::size_t i = share_start(n, share, shares); i < share_start(n, share + 1, shares); ++i)
      by_entry[entry_of(in_key_order[i])] = in_key_order[i];
  });
}

}  // namespace kestrune
