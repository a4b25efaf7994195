#include "order/rank_shell_sort.h"

#include <algorithm>
#include <array>
#include <bit>

#include "order/parallel_work.h"

namespace kestrune {

namespace {

// Chains at least this long are sorted in a buffer of their own, shorter ones in
// place.
constexpr std::size_t kLongChain = 256;
// Chains at least this long are stably sorted by radix, shorter ones by the
// library's stable sort.
constexpr std::size_t kRadixChain = 2048;
constexpr unsigned kDigitBits = 11;

bool rank_greater(RankedEntry x, RankedEntry y) {
  return rank_of(x) > rank_of(y);
}

// The sorting of the chains of one gap whose first positions are `first` to
// `last - 1`, with the buffers of one thread.
class ChainSorter {
 public:
  ChainSorter(std::span<RankedEntry> entries, std::size_t gap, bool after_double_gap,
              std::uint32_t highest_rank, std::size_t moves_per_element)
      : a_(entries.data()),
        n_(entries.size()),
        gap_(gap),
        after_double_gap_(after_double_gap),
        rank_bits_(std::max(1u, static_cast<unsigned>(std::bit_width(highest_rank)))),
        moves_per_element_(moves_per_element) {}

  void sort_chains(std::size_t first, std::size_t last) {
    if (n_ / gap_ < kLongChain) {
      insert_in_place(first, last);
    } else {
      for (std::size_t r = first; r < last; ++r)
        sort_long_chain(r);
    }
  }

 private:
  // The insertion sort of short chains where they are, position after position
  // as the algorithm goes; a chain whose work passes its budget is left as it is
  // from then on and sorted afresh at the end.
  void insert_in_place(std::size_t first, std::size_t last) {
    const std::size_t budget = moves_per_element_ * kLongChain;
    work_.assign(last - first, 0);
    for (std::size_t base = gap_; base < n_; base += gap_) {
      const std::size_t end = std::min(last, n_ - base);
      for (std::size_t r = first; r < end; ++r) {
        std::size_t& work = work_[r - first];
        if (work > budget) continue;
        std::size_t j = base + r;
        const RankedEntry x = a_[j];
        for (; j >= gap_ && rank_greater(a_[j - gap_], x); j -= gap_) {
          a_[j] = a_[j - gap_];
          ++work;
        }
        a_[j] = x;
      }
    }
    for (std::size_t r = first; r < last; ++r) {
      if (work_[r - first] > budget) {
        gather(r);
        stable_sort();
        scatter(r);
      }
    }
  }

  // A chain sorted in a buffer. Insertion with a strictly greater test is a stable
  // sort, and so is every way taken here: after the pass of twice this gap the
  // chain is two sorted chains interleaved and is merged; otherwise insertion
  // runs within a budget, and a stable sort finishes the chain (the insertion so
  // far left a stably sorted start and the rest as it was) when it is used up.
  void sort_long_chain(std::size_t r) {
    gather(r);
    if (after_double_gap_) {
      merge_halves();
    } else if (!insertion_pays_ || !insert_within_budget()) {
      // The chains of a pass are alike: the next ones go straight to the sort.
      insertion_pays_ = false;
      stable_sort();
    }
    scatter(r);
  }

  void gather(std::size_t r) {
    chain_.clear();
    for (std::size_t i = r; i < n_; i += gap_)
      chain_.push_back(a_[i]);
  }
  void scatter(std::size_t r) {
    std::size_t k = 0;
    for (std::size_t i = r; i < n_; i += gap_)
      a_[i] = chain_[k++];
  }

  bool insert_within_budget() {
    const std::size_t budget = moves_per_element_ * chain_.size();
    std::size_t work = 0;
    for (std::size_t k = 1; k < chain_.size(); ++k) {
      const RankedEntry x = chain_[k];
      std::size_t j = k;
      for (; j > 0 && rank_greater(chain_[j - 1], x); --j)
        chain_[j] = chain_[j - 1];
      chain_[j] = x;
      work += k - j;
      if (work > budget) return false;
    }
    return true;
  }

  // The chain's even places and its odd places are each sorted: merged by rank,
  // and of two equal ranks the one at the earlier place first.
  void merge_halves() {
    spare_.resize(chain_.size());
    std::size_t even = 0;
    std::size_t odd = 1;
    std::size_t out = 0;
    while (even < chain_.size() && odd < chain_.size()) {
      // Without a branch: which one is taken is as good as random.
      const std::uint32_t e = rank_of(chain_[even]);
      const std::uint32_t o = rank_of(chain_[odd]);
      const bool take_odd = e > o || (e == o && odd < even);
      spare_[out++] = take_odd ? chain_[odd] : chain_[even];
      odd += take_odd ? 2 : 0;
      even += take_odd ? 0 : 2;
    }
    for (; even < chain_.size(); even += 2)
      spare_[out++] = chain_[even];
    for (; odd < chain_.size(); odd += 2)
      spare_[out++] = chain_[odd];
    chain_.swap(spare_);
  }

  void stable_sort() {
    if (chain_.size() < kRadixChain) {
      std::stable_sort(chain_.begin(), chain_.end(),
                       [](RankedEntry x, RankedEntry y) { return rank_of(x) < rank_of(y); });
      return;
    }
    // Least significant digit first: each digit's counting sort is stable.
    spare_.resize(chain_.size());
    for (unsigned shift = 0; shift < rank_bits_; shift += kDigitBits) {
      std::array<std::size_t, (1u << kDigitBits) + 1> start{};
      const auto digit = [shift](RankedEntry e) {
        return (rank_of(e) >> shift) & ((1u << kDigitBits) - 1);
      };
      for (const RankedEntry e : chain_)
        ++start[digit(e) + 1];
      for (std::size_t d = 1; d < start.size(); ++d)
        start[d] += start[d - 1];
      for (const RankedEntry e : chain_)
        spare_[start[digit(e)]++] = e;
      chain_.swap(spare_);
    }
  }

  RankedEntry* a_;
  std::size_t n_;
  std::size_t gap_;
  bool after_double_gap_;
  unsigned rank_bits_;
  std::size_t moves_per_element_;
  bool insertion_pays_ = true;
  std::vector<std::size_t> work_;  // insertion moves so far, per short chain
  std::vector<RankedEntry> chain_;
  std::vector<RankedEntry> spare_;
};

}  // namespace

void shell_sort_ranks(std::span<RankedEntry> entries, std::uint32_t highest_rank,
                      const ShellSortTuning& tuning) {
  const std::size_t n = entries.size();
  for (std::size_t gap = n / 2, last_gap = 0; gap > 0; last_gap = gap, gap /= 2) {
    // The chains of a gap are independent: a thread takes a band of neighbouring
    // ones. Short chains are sorted in place, where a band lies in memory as
    // blocks of neighbouring positions; long ones in each thread's own buffers.
    const std::size_t per_thread = n / gap < kLongChain ? tuning.chains_per_thread : 1;
    const std::size_t threads =
        std::min(thread_count(n, tuning.entries_per_thread, tuning.threads),
                 std::max<std::size_t>(1, gap / std::max<std::size_t>(1, per_thread)));
    run_in_parallel(threads, [&](std::size_t t) {
      ChainSorter sorter(entries, gap, last_gap == 2 * gap, highest_rank, tuning.moves_per_element);
      sorter.sort_chains(gap * t / threads, gap * (t + 1) / threads);
    });
  }
}

}  // namespace kestrune
