#include "order/rank_shell_sort.h"

#include <algorithm>
#include <vector>

namespace kestrune {

namespace {

// Below this many entries one thread sorts them: starting the others costs more.
constexpr std::size_t kShared = 16384;

// The elements of a gap's chains, chain after chain: chain c holds the positions
// c, c + gap, c + 2 gap ... in that order. The first n % gap chains are one longer.
class ChainLayout {
 public:
  ChainLayout(std::size_t n, std::size_t gap) : gap_(gap), shortest_(n / gap), longer_(n % gap) {}

  std::size_t chains() const { return gap_; }
  std::size_t start(std::size_t chain) const {
    return chain * shortest_ + std::min(chain, longer_);
  }
  std::size_t length(std::size_t chain) const { return shortest_ + (chain < longer_ ? 1 : 0); }

 private:
  std::size_t gap_;
  std::size_t shortest_;
  std::size_t longer_;
};

// Two sorted chains interleaved, as one sorted chain: the even one's element i
// stands at place 2i, the odd one's element j at place 2j + 1, and of two equal
// ranks the one that stands first comes first, as a stable sort has it. Rank and
// place make one number, so that no two elements compare equal.
class Interleaved {
 public:
  Interleaved(const RankedEntry* even, std::size_t evens, const RankedEntry* odd, std::size_t odds)
      : even_(even), evens_(evens), odd_(odd), odds_(odds) {}

  std::size_t size() const { return evens_ + odds_; }

  // Writes the merged elements [first, last) to out.
  void merge(std::size_t first, std::size_t last, RankedEntry* out) const {
    std::size_t i = evens_before(first);
    std::size_t j = first - i;
    RankedEntry* const end = out + (last - first);
    while (out < end && i < evens_ && j < odds_) {
      // Without a branch: which chain gives the next element is as good as random.
      const RankedEntry take_odd = odd_key(j) < even_key(i) ? 1 : 0;
      const RankedEntry e = even_[i];
      *out++ = e ^ ((e ^ odd_[j]) & (0 - take_odd));
      j += take_odd;
      i += 1 - take_odd;
    }
    const std::size_t left = static_cast<std::size_t>(end - out);
    if (i == evens_) {
      std::copy_n(odd_ + j, left, out);
    } else {
      std::copy_n(even_ + i, left, out);
    }
  }

 private:
  static constexpr RankedEntry kRank = ~RankedEntry{0xFFFFFFFF};
  RankedEntry even_key(std::size_t i) const { return (even_[i] & kRank) | (2 * i); }
  RankedEntry odd_key(std::size_t j) const { return (odd_[j] & kRank) | (2 * j + 1); }

  // How many of the first k merged elements come from the even chain.
  std::size_t evens_before(std::size_t k) const {
    std::size_t low = k > odds_ ? k - odds_ : 0;
    std::size_t high = std::min(k, evens_);
    while (low < high) {
      const std::size_t mid = low + (high - low) / 2;
      if (even_key(mid) < odd_key(k - mid - 1)) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    return low;
  }

  const RankedEntry* even_;
  std::size_t evens_;
  const RankedEntry* odd_;
  std::size_t odds_;
};

// Insertion sort of one chain, stopped once its moves pass `budget`; false then.
// What it leaves is the chain's start stably sorted and the rest as it was.
bool insert_within(RankedEntry* chain, std::size_t length, std::size_t budget) {
  std::size_t moves = 0;
  for (std::size_t k = 1; k < length; ++k) {
    const RankedEntry x = chain[k];
    std::size_t j = k;
    for (; j > 0 && rank_of(chain[j - 1]) > rank_of(x); --j)
      chain[j] = chain[j - 1];
    chain[j] = x;
    moves += k - j;
    if (moves > budget) return false;
  }
  return true;
}

// One pass: the chains of `to` from those of `from`, read from `source` and
// written to `target`.
class Pass {
 public:
  Pass(const RankedEntry* source, RankedEntry* target, std::size_t n, std::size_t from_gap,
       std::size_t gap, std::size_t moves_per_element)
      : source_(source),
        target_(target),
        from_(n, from_gap),
        to_(n, gap),
        moves_per_element_(moves_per_element) {}

  bool merges() const { return from_.chains() == 2 * to_.chains(); }

  // Chain c merged from chains c and c + gap of the gap twice as large; the
  // elements [first, last) of it.
  void merge(std::size_t c, std::size_t first, std::size_t last) const {
    const std::size_t gap = to_.chains();
    const Interleaved chains(source_ + from_.start(c), from_.length(c),
                             source_ + from_.start(c + gap), from_.length(c + gap));
    chains.merge(first, last, target_ + to_.start(c) + first);
  }
  void merge(std::size_t c) const { merge(c, 0, to_.length(c)); }

  // Chain c gathered from wherever the positions c, c + gap ... lie in the chains
  // of the gap before, then sorted.
  void sort(std::size_t c) const {
    const std::size_t from_gap = from_.chains();
    const std::size_t gap = to_.chains();
    RankedEntry* chain = target_ + to_.start(c);
    const std::size_t length = to_.length(c);
    // Position p lies in chain p % from_gap at place p / from_gap: both followed
    // step by step, without a division.
    std::size_t from_chain = c % from_gap;
    std::size_t from_place = c / from_gap;
    for (std::size_t k = 0; k < length; ++k) {
      chain[k] = source_[from_.start(from_chain) + from_place];
      from_chain += gap % from_gap;
      from_place += gap / from_gap;
      if (from_chain >= from_gap) {
        from_chain -= from_gap;
        ++from_place;
      }
    }
    if (!insert_within(chain, length, moves_per_element_ * length)) {
      std::stable_sort(chain, chain + length,
                       [](RankedEntry x, RankedEntry y) { return rank_of(x) < rank_of(y); });
    }
  }

  std::size_t chains() const { return to_.chains(); }
  std::size_t chain_length(std::size_t c) const { return to_.length(c); }

 private:
  const RankedEntry* source_;
  RankedEntry* target_;
  ChainLayout from_;
  ChainLayout to_;
  std::size_t moves_per_element_;
};

// Runs the pass on `parts` threads' worth of parts: neighbouring chains together,
// or, where there are fewer chains than parts, pieces of each chain's merge.
void run_pass(const Pass& pass, std::size_t parts, WorkerPool& workers) {
  const std::size_t chains = pass.chains();
  if (parts == 1) {
    for (std::size_t c = 0; c < chains; ++c)
      pass.merges() ? pass.merge(c) : pass.sort(c);
    return;
  }
  if (chains >= parts || !pass.merges()) {
    const std::size_t shares = std::min(chains, parts);
    workers.run(shares, [&](std::size_t share) {
      for (std::size_t c = chains * share / shares; c < chains * (share + 1) / shares; ++c)
        pass.merges() ? pass.merge(c) : pass.sort(c);
    });
    return;
  }
  const std::size_t pieces = (parts + chains - 1) / chains;
  workers.run(chains * pieces, [&](std::size_t part) {
    const std::size_t c = part / pieces;
    const std::size_t piece = part % pieces;
    const std::size_t length = pass.chain_length(c);
    pass.merge(c, length * piece / pieces, length * (piece + 1) / pieces);
  });
}

}  // namespace

void shell_sort_ranks(std::span<RankedEntry> entries, WorkerPool& workers,
                      std::size_t moves_per_element) {
  const std::size_t n = entries.size();
  if (n < 2) return;
  const std::size_t parts = n < kShared ? 1 : 4 * workers.threads();
  // Two layouts in turn: each pass reads the chains of the gap before from one and
  // writes its own to the other. Before the first pass each element is a chain of
  // its own, the layout of gap n.
  std::vector<RankedEntry> spare(n);
  RankedEntry* source = entries.data();
  RankedEntry* target = spare.data();
  for (std::size_t gap = n / 2, before = n; gap > 0; before = gap, gap /= 2) {
    run_pass(Pass(source, target, n, before, gap, moves_per_element), parts, workers);
    std::swap(source, target);
  }
  // The layout of gap 1 is the positions in order.
  if (source != entries.data()) std::copy(source, source + n, entries.data());
}

}  // namespace kestrune
