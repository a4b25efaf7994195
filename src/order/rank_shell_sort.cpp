#include "order/rank_shell_sort.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace kestrune {

namespace {

__extension__ using Wide = unsigned __int128;

// x % d by two multiplications instead of a division, for 32-bit x and d.
class Remainder {
 public:
  explicit Remainder(std::uint32_t d) : d_(d), inverse_(~std::uint64_t{0} / d + 1) {}
  std::uint32_t of(std::uint32_t x) const {
    return static_cast<std::uint32_t>((Wide{inverse_ * x} * d_) >> 64);
  }

 private:
  std::uint64_t d_;
  std::uint64_t inverse_;
};

// An element as the passes see it: its position in the high half, its entry in the
// low half. The elements lie in rank order throughout, so that the elements of
// equal rank r fill the places r, r + 1 ... of a group.
using Placed = std::uint64_t;

Placed placed(std::uint32_t position, std::uint32_t entry) {
  return std::uint64_t{position} << 32 | entry;
}
std::uint32_t position_of(Placed p) {
  return static_cast<std::uint32_t>(p >> 32);
}

struct Group {
  std::uint32_t first;  // its rank
  std::uint32_t last;   // one past it
};

// Groups this large or larger are put in order of position by one sweep over the
// positions, together; smaller ones by insertion.
constexpr std::uint32_t kLargeGroup = 8;

class Passes {
 public:
  Passes(std::span<const RankedEntry> ranked, std::span<std::uint32_t> scratch, LargeMemory& memory)
      : scratch_(scratch),
        elements_(ranked.size(), LargeAllocator<Placed>(memory)),
        marks_(LargeAllocator<std::uint8_t>(memory)),
        owners_(LargeAllocator<Placed>(memory)) {
    // The elements in rank order, equal ranks in the order of their positions.
    const std::size_t n = ranked.size();
    std::span<std::uint32_t> next = scratch_;
    for (std::size_t r = 0; r < n; ++r)
      next[r] = static_cast<std::uint32_t>(r);
    for (std::size_t e = 0; e < n; ++e) {
      const auto entry = static_cast<std::uint32_t>(e);
      elements_[next[rank_of(ranked[e])]++] = placed(entry, entry);
    }
    for (std::size_t r = 0; r < n; ++r) {
      const std::uint32_t size = next[r] - static_cast<std::uint32_t>(r);
      if (size < 2) continue;
      (size < kLargeGroup ? small_ : large_).push_back({static_cast<std::uint32_t>(r), next[r]});
    }
  }

  // The pass of gap h: the k-th element of chain c, in rank order, goes to c + k h.
  void pass(std::uint32_t gap) {
    std::uint32_t* taken = scratch_.data();  // of each chain
    std::fill(taken, taken + gap, 0);
    const Remainder chain_of(gap);
    for (Placed& e : elements_) {
      const std::uint32_t chain = chain_of.of(position_of(e));
      e = placed(chain + gap * taken[chain]++, static_cast<std::uint32_t>(e));
    }
    for (const Group& g : small_)
      order_by_position(g);
    if (!large_.empty()) order_large_groups_by_position();
  }

  void give_order(std::span<std::uint32_t> order) const {
    for (std::size_t i = 0; i < elements_.size(); ++i)
      order[i] = static_cast<std::uint32_t>(elements_[i]);
  }

 private:
  // Positions differ, so the elements compare by position.
  void order_by_position(const Group& g) {
    Placed* first = elements_.data() + g.first;
    if (g.last - g.first == 2) {  // most groups: exchanged or not without a branch
      const Placed exchange = (first[0] ^ first[1]) & (0 - Placed{first[1] < first[0]});
      first[0] ^= exchange;
      first[1] ^= exchange;
      return;
    }
    for (Placed* i = first + 1; i < elements_.data() + g.last; ++i) {
      const Placed x = *i;
      Placed* j = i;
      for (; j > first && *(j - 1) > x; --j)
        *j = *(j - 1);
      *j = x;
    }
  }

  // Each element of a large group marks its position; the positions are then met in
  // order, and each element goes to its group's next place.
  void order_large_groups_by_position() {
    const std::size_t n = elements_.size();
    if (owners_.empty()) {
      owners_.resize(n);
      marks_.resize(n + 8);
    }
    std::vector<std::uint32_t> next;
    for (std::uint32_t group = 0; group < large_.size(); ++group) {
      next.push_back(large_[group].first);
      for (std::uint32_t i = large_[group].first; i < large_[group].last; ++i) {
        const std::uint32_t p = position_of(elements_[i]);
        owners_[p] = placed(group, static_cast<std::uint32_t>(elements_[i]));
        marks_[p] = 1;  // a byte, not a bit: marks in a row do not wait for each other
      }
    }
    for (std::size_t p = 0; p < n; p += 8) {
      std::uint64_t eight;  // marks, read eight at a time to pass the unmarked quickly
      std::memcpy(&eight, &marks_[p], sizeof eight);
      if (eight == 0) continue;
      for (std::size_t q = p; q < p + 8 && q < n; ++q) {
        if (marks_[q] == 0) continue;
        marks_[q] = 0;
        const Placed owner = owners_[q];
        elements_[next[position_of(owner)]++] =
            placed(static_cast<std::uint32_t>(q), static_cast<std::uint32_t>(owner));
      }
    }
  }

  std::span<std::uint32_t> scratch_;  // n numbers, for each pass to use
  LargeVector<Placed> elements_;
  // By position, for the large groups: marked by one of their elements, and which.
  LargeVector<std::uint8_t> marks_;
  LargeVector<Placed> owners_;  // the group in the high half
  std::vector<Group> small_;
  std::vector<Group> large_;
};

}  // namespace

void shell_sort_ranks(std::span<const RankedEntry> ranked, std::span<std::uint32_t> order,
                      LargeMemory& memory) {
  // `order` holds each pass's counts until it is given the result.
  Passes passes(ranked, order, memory);
  // The pass of gap 1 keeps the rank order, equal ranks by position: as they lie.
  for (std::size_t gap = ranked.size() / 2; gap > 1; gap /= 2)
    passes.pass(static_cast<std::uint32_t>(gap));
  passes.give_order(order);
}

}  // namespace kestrune
