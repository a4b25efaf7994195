// Two sorted runs of ranked entries merged into one, whole or a share at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>

#include "order/ranked_entry.h"

namespace kestrune {

// Two sorted runs of one chain, merged as a stable sort has them: of two equal
// ranks the one that stands first in the chain comes first. Interleaved, element i
// of `even` stands at place 2i and element j of `odd` at place 2j + 1; otherwise
// `even` stands before `odd`. Rank and place make one number, so that no element
// of one run compares equal to one of the other.
template <bool kInterleaved>
class SortedRuns {
 public:
  SortedRuns(std::span<const RankedEntry> even, std::span<const RankedEntry> odd)
      : even_(even), odd_(odd) {}

  std::size_t size() const { return even_.size() + odd_.size(); }

  // How many of the first k elements of the merged runs come from `even`: the
  // point where the merge stands after k elements, found by halving.
  std::size_t even_in_first(std::size_t k) const {
    std::size_t low = k > odd_.size() ? k - odd_.size() : 0;
    std::size_t high = std::min(k, even_.size());
    while (low < high) {
      const std::size_t i = low + (high - low) / 2;
      if (even_key(i) < odd_key(k - i - 1)) {
        low = i + 1;
      } else {
        high = i;
      }
    }
    return low;
  }

  // Elements k to `last` of the merged runs, written to `out`.
  void merge(std::size_t k, std::size_t last, RankedEntry* out) const {
    std::size_t i = even_in_first(k);
    std::size_t j = k - i;
    const std::size_t even_end = even_in_first(last);
    const std::size_t odd_end = last - even_end;
    while (i < even_end && j < odd_end) {
      // Without a branch: which chain gives the next element is as good as random.
      const RankedEntry take_odd = odd_key(j) < even_key(i) ? 1 : 0;
      const RankedEntry e = even_[i];
      *out++ = e ^ ((e ^ odd_[j]) & (0 - take_odd));
      j += take_odd;
      i += 1 - take_odd;
    }
    // A loop rather than a copy: on short chains a call costs more than the rest.
    for (; i < even_end; ++i)
      *out++ = even_[i];
    for (; j < odd_end; ++j)
      *out++ = odd_[j];
  }

 private:
  static constexpr RankedEntry kRank = ~RankedEntry{0xFFFFFFFF};

  RankedEntry even_key(std::size_t i) const {
    return (even_[i] & kRank) | (kInterleaved ? 2 * i : 0);
  }
  RankedEntry odd_key(std::size_t j) const {
    return (odd_[j] & kRank) | (kInterleaved ? 2 * j + 1 : 1);
  }

  std::span<const RankedEntry> even_;
  std::span<const RankedEntry> odd_;
};

}  // namespace kestrune
