#include "order/rank_shell_sort.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

namespace kestrune {

namespace {

// Below this many entries one thread sorts them: starting the others costs more.
constexpr std::size_t kShared = 16384;
// The most chains merged into one: the gap before is twice this one, or, before
// the last gap 1, it may be 3.
constexpr std::size_t kMostMerged = 3;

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

// Sorted chains interleaved, as one chain to sort: with k chains, element i of
// chain m stands at place k i + m. They are merged by rank, and of two equal
// ranks the one that stands first comes first, as a stable sort has it: rank and
// place make one number, an element's key, so that no two keys are equal.
class Interleaved {
 public:
  // Merges two whole chains, the common case, made short for short chains.
  static void merge(std::span<const RankedEntry> even, std::span<const RankedEntry> odd,
                    RankedEntry* out) {
    Run a{even.data(), 0, even.size(), 0, 2};
    Run b{odd.data(), 0, odd.size(), 1, 2};
    merge_two(a, b, out);
  }

  explicit Interleaved(std::span<const std::span<const RankedEntry>> chains)
      : count_(chains.size()) {
    std::copy(chains.begin(), chains.end(), chains_.begin());
  }

  // Writes piece `piece` of `pieces` of the merged chain where it belongs in
  // `out`, which is to hold the whole merged chain. The pieces are cut at the keys
  // of evenly spaced elements of the first chain.
  void merge_piece(std::size_t piece, std::size_t pieces, RankedEntry* out) const {
    std::array<Run, kMostMerged> runs;
    const std::size_t cuts = chains_[0].size();  // the first chain is the longest
    if (cuts == 0) return;
    for (std::size_t m = 0; m < count_; ++m) {
      runs[m] = {chains_[m].data(), 0, chains_[m].size(), m, count_};
      if (piece > 0) runs[m].next = keys_below(m, key(0, cuts * piece / pieces));
      if (piece + 1 < pieces) runs[m].end = keys_below(m, key(0, cuts * (piece + 1) / pieces));
      out += runs[m].next;
    }
    std::span<Run> left(runs.data(), count_);
    if (left.size() == 3) out = merge_three(left, out);
    if (left.size() == 2) out = merge_two(left[0], left[1], out);
    if (left.size() == 1) std::copy(left[0].chain + left[0].next, left[0].chain + left[0].end, out);
  }

 private:
  static constexpr RankedEntry kRank = ~RankedEntry{0xFFFFFFFF};

  struct Run {
    const RankedEntry* chain;
    std::size_t next;
    std::size_t end;
    std::size_t chain_number;
    std::size_t chains;
    RankedEntry key() const { return (chain[next] & kRank) | (chains * next + chain_number); }
  };

  RankedEntry key(std::size_t m, std::size_t i) const {
    return (chains_[m][i] & kRank) | (count_ * i + m);
  }
  // How many elements of chain m have a key below this one.
  std::size_t keys_below(std::size_t m, RankedEntry below) const {
    std::size_t low = 0;
    std::size_t high = chains_[m].size();
    while (low < high) {
      const std::size_t mid = low + (high - low) / 2;
      if (key(m, mid) < below) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    return low;
  }

  // Merges until one of the two runs is used up, which is left out of `runs`.
  static RankedEntry* merge_two(Run& a, Run& b, RankedEntry* out) {
    while (a.next < a.end && b.next < b.end) {
      // Without a branch: which run gives the next element is as good as random.
      const RankedEntry take_b = b.key() < a.key() ? 1 : 0;
      const RankedEntry x = a.chain[a.next];
      *out++ = x ^ ((x ^ b.chain[b.next]) & (0 - take_b));
      b.next += take_b;
      a.next += 1 - take_b;
    }
    // A loop rather than a copy: on short chains a call costs more than the rest.
    const Run& rest = a.next < a.end ? a : b;
    for (std::size_t i = rest.next; i < rest.end; ++i)
      *out++ = rest.chain[i];
    return out;
  }

  // Merges three runs until one is used up, and leaves the other two in `runs`.
  static RankedEntry* merge_three(std::span<Run>& runs, RankedEntry* out) {
    Run* a = &runs[0];
    Run* b = &runs[1];
    Run* c = &runs[2];
    while (a->next < a->end && b->next < b->end && c->next < c->end) {
      const RankedEntry ka = a->key();
      const RankedEntry kb = b->key();
      Run* smaller = kb < ka ? b : a;
      Run* smallest = c->key() < std::min(ka, kb) ? c : smaller;
      *out++ = smallest->chain[smallest->next++];
    }
    for (std::size_t m = 0; m < runs.size(); ++m) {
      if (runs[m].next == runs[m].end) {
        std::swap(runs[m], runs.back());
        runs = runs.first(runs.size() - 1);
        break;
      }
    }
    return out;
  }

  std::array<std::span<const RankedEntry>, kMostMerged> chains_;
  std::size_t count_;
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

// One pass: the chains of a gap from those of the gap before, read from `source`
// and written to `target`.
class Pass {
 public:
  Pass(const RankedEntry* source, RankedEntry* target, std::size_t n, std::size_t gap_before,
       std::size_t gap, std::size_t moves_per_element)
      : source_(source),
        target_(target),
        from_(n, gap_before),
        to_(n, gap),
        merged_(gap_before % gap == 0 ? gap_before / gap : 0),
        moves_per_element_(moves_per_element) {}

  // The pieces of this pass for `parts` parts of work: neighbouring chains
  // together, or, where merged chains are fewer than the parts, pieces of each.
  std::size_t pieces(std::size_t parts) const {
    const std::size_t chains = to_.chains();
    if (chains >= parts || merged_ == 0) return std::min(parts, chains);
    return chains * pieces_per_chain(parts);
  }
  void run_piece(std::size_t piece, std::size_t pieces) const {
    const std::size_t chains = to_.chains();
    if (pieces > chains) {
      const std::size_t per_chain = pieces / chains;
      merge(piece / per_chain, piece % per_chain, per_chain);
      return;
    }
    for (std::size_t c = chains * piece / pieces; c < chains * (piece + 1) / pieces; ++c)
      merged_ != 0 ? merge(c, 0, 1) : sort(c);
  }

 private:
  // Chain c, where the chains c, c + gap ... of the gap before make it: a piece
  // of their merge.
  void merge(std::size_t c, std::size_t piece, std::size_t pieces) const {
    std::array<std::span<const RankedEntry>, kMostMerged> chains;
    for (std::size_t m = 0; m < merged_; ++m) {
      const std::size_t from = c + m * to_.chains();
      chains[m] = {source_ + from_.start(from), from_.length(from)};
    }
    if (merged_ == 2 && pieces == 1) {
      Interleaved::merge(chains[0], chains[1], target_ + to_.start(c));
    } else {
      Interleaved({chains.data(), merged_}).merge_piece(piece, pieces, target_ + to_.start(c));
    }
  }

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

  std::size_t pieces_per_chain(std::size_t parts) const {
    return (parts + to_.chains() - 1) / to_.chains();
  }

  const RankedEntry* source_;
  RankedEntry* target_;
  ChainLayout from_;
  ChainLayout to_;
  std::size_t merged_;  // how many chains of the gap before make one of this gap; 0: none
  std::size_t moves_per_element_;
};

}  // namespace

void shell_sort_ranks(std::span<RankedEntry> entries, WorkerPool& workers, LargeMemory& memory,
                      std::size_t moves_per_element) {
  const std::size_t n = entries.size();
  if (n < 2) return;
  const std::size_t parts = n < kShared ? 1 : 4 * workers.threads();
  // Two layouts in turn: each pass reads the chains of the gap before from one and
  // writes its own to the other. Before the first pass each element is a chain of
  // its own, the layout of gap n.
  LargeVector<RankedEntry> spare(n, LargeAllocator<RankedEntry>(memory));
  RankedEntry* source = entries.data();
  RankedEntry* target = spare.data();
  for (std::size_t gap = n / 2, before = n; gap > 0; before = gap, gap /= 2) {
    const Pass pass(source, target, n, before, gap, moves_per_element);
    const std::size_t pieces = pass.pieces(parts);
    workers.run(pieces, [&](std::size_t piece) { pass.run_piece(piece, pieces); });
    std::swap(source, target);
  }
  // The layout of gap 1 is the positions in order.
  if (source != entries.data()) std::copy(source, source + n, entries.data());
}

}  // namespace kestrune
