#include "order/rank_shell_sort.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>
#include <vector>

#include "order/chain_sorts.h"
#include "order/sorted_runs.h"

namespace kestrune {

namespace {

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

// One pass: the chains of a gap from those of the gap before, read from `source`
// and written to `target`.
class Pass {
 public:
  Pass(RankedEntry* source, RankedEntry* target, std::size_t n, std::size_t gap_before,
       std::size_t gap, std::size_t moves_per_element)
      : source_(source),
        target_(target),
        from_(n, gap_before),
        to_(n, gap),
        moves_per_element_(moves_per_element) {}

  bool merges() const { return from_.chains() == 2 * to_.chains(); }

  // Piece `piece` of `pieces` of chain c's merge, for passes of fewer chains than
  // the threads' parts.
  void merge_piece(std::size_t c, std::size_t piece, std::size_t pieces) const {
    const SortedRuns<true> chains = interleaved(c);
    const std::size_t first = chains.size() * piece / pieces;
    chains.merge(first, chains.size() * (piece + 1) / pieces, target_ + to_.start(c) + first);
  }

  // For a pass of fewer chains than threads, each chain in `pieces` stretches of
  // places: gathered, then sorted apart, then merged pairwise, runs of `width`
  // pieces into runs of twice as many, from one layout to the other.
  void gather_piece(std::size_t c, std::size_t piece, std::size_t pieces) const {
    gather(c, place_of(c, piece, pieces), place_of(c, piece + 1, pieces));
  }
  // With the layout read as scratch: only after every piece is gathered.
  void sort_piece(std::size_t c, std::size_t piece, std::size_t pieces) const {
    const std::size_t first = place_of(c, piece, pieces);
    const std::size_t length = place_of(c, piece + 1, pieces) - first;
    RankedEntry* stretch = target_ + to_.start(c) + first;
    if (!insert_within(stretch, length, moves_per_element_ * length)) {
      radix_sort(stretch, length, source_ + to_.start(c) + first);
    }
  }
  // Share `share` of `shares` of the merge of runs `pair` * 2 and `pair` * 2 + 1.
  void merge_runs(bool into_source, std::size_t c, std::size_t pair, std::size_t width,
                  std::size_t pieces, std::size_t share, std::size_t shares) const {
    const RankedEntry* from = (into_source ? target_ : source_) + to_.start(c);
    RankedEntry* to = (into_source ? source_ : target_) + to_.start(c);
    const std::size_t first = place_of(c, 2 * pair * width, pieces);
    const std::size_t middle = place_of(c, (2 * pair + 1) * width, pieces);
    const std::size_t last = place_of(c, (2 * pair + 2) * width, pieces);
    const SortedRuns<false> runs({from + first, middle - first}, {from + middle, last - middle});
    const std::size_t k = runs.size() * share / shares;
    runs.merge(k, runs.size() * (share + 1) / shares, to + first + k);
  }

  // Sorts chains [first, last). A chain that insertion does not finish within its
  // budget is sorted by rank, at once where it fits in this thread's scratch;
  // a longer one is left in `unfinished`, for finish() once all chains are gathered.
  // The chains of a part are alike: once insertion gives up on one, the rest go
  // straight to the radix sort.
  void sort_chains(std::size_t first, std::size_t last,
                   std::vector<std::size_t>& unfinished) const {
    if (merges()) {
      for (std::size_t c = first; c < last; ++c) {
        const SortedRuns<true> chains = interleaved(c);
        chains.merge(0, chains.size(), target_ + to_.start(c));
      }
      return;
    }
    std::array<RankedEntry, kScratch> scratch;
    bool insertion_gave_up = false;
    for (std::size_t c = first; c < last; ++c) {
      const std::size_t length = to_.length(c);
      gather(c, 0, length);
      RankedEntry* chain = target_ + to_.start(c);
      if (!insertion_gave_up && insert_within(chain, length, moves_per_element_ * length)) continue;
      insertion_gave_up = true;
      if (length <= kScratch) {
        radix_sort(chain, length, scratch.data());
      } else {
        unfinished.push_back(c);
      }
    }
  }

  // Sorts chain c by rank, with the memory of the layout read as its scratch: only
  // after every chain of the pass is gathered.
  void finish(std::size_t c) const {
    radix_sort(target_ + to_.start(c), to_.length(c), source_ + to_.start(c));
  }

 private:
  static constexpr std::size_t kScratch = 4096;

  // Chain c as the chains c and c + gap of the gap twice as large.
  SortedRuns<true> interleaved(std::size_t c) const {
    const std::size_t odd = c + to_.chains();
    return {{source_ + from_.start(c), from_.length(c)},
            {source_ + from_.start(odd), from_.length(odd)}};
  }

  std::size_t place_of(std::size_t c, std::size_t piece, std::size_t pieces) const {
    return to_.length(c) * piece / pieces;
  }

  // Places [first, last) of chain c gathered from wherever the positions c +
  // first * gap ... lie in the chains of the gap before.
  void gather(std::size_t c, std::size_t first, std::size_t last) const {
    const std::size_t from_gap = from_.chains();
    const std::size_t gap = to_.chains();
    RankedEntry* chain = target_ + to_.start(c);
    // Position p lies in chain p % from_gap at place p / from_gap: both followed
    // step by step, without a division.
    std::size_t from_chain = (c + first * gap) % from_gap;
    std::size_t from_place = (c + first * gap) / from_gap;
    for (std::size_t k = first; k < last; ++k) {
      chain[k] = source_[from_.start(from_chain) + from_place];
      from_chain += gap % from_gap;
      from_place += gap / from_gap;
      if (from_chain >= from_gap) {
        from_chain -= from_gap;
        ++from_place;
      }
    }
  }

  RankedEntry* source_;
  RankedEntry* target_;
  ChainLayout from_;
  ChainLayout to_;
  std::size_t moves_per_element_;
};

}  // namespace

std::span<RankedEntry> shell_sort_ranks(std::span<RankedEntry> entries,
                                        std::span<RankedEntry> spare, WorkerPool& workers,
                                        std::size_t moves_per_element) {
  const std::size_t n = entries.size();
  const std::size_t most_parts = workers.parts_for(n);
  // Two layouts in turn: each pass reads the chains of the gap before from one and
  // writes its own to the other. Before the first pass each element is a chain of
  // its own, the layout of gap n; the layout of gap 1 is the positions in order.
  std::span<RankedEntry> source = entries;
  std::span<RankedEntry> target = spare.first(n);
  std::vector<std::vector<std::size_t>> unfinished(most_parts);
  std::vector<std::size_t> to_finish;
  for (std::size_t gap = n / 2, before = n; gap > 0; before = gap, gap /= 2) {
    // The chains of a pass are independent: neighbouring ones make a part.
    const Pass pass(source.data(), target.data(), n, before, gap, moves_per_element);
    bool sorted_in_target = true;
    if (pass.merges() && gap < most_parts) {
      // Too few chains to share: each chain's merge in pieces.
      const std::size_t pieces = (most_parts + gap - 1) / gap;
      workers.run(gap * pieces, [&](std::size_t part) {
        pass.merge_piece(part / pieces, part % pieces, pieces);
      });
    } else if (!pass.merges() && 8 * gap < most_parts) {
      // Chains for fewer than half the threads: each chain sorted in pieces, then
      // merged (for more chains the merges cost more than the threads left idle).
      std::size_t pieces = 1;
      while (4 * gap * pieces < most_parts)
        pieces *= 2;
      const auto each_piece = [&](auto step) {
        workers.run(gap * pieces, [&](std::size_t part) { step(part / pieces, part % pieces); });
      };
      each_piece([&](std::size_t c, std::size_t piece) { pass.gather_piece(c, piece, pieces); });
      each_piece([&](std::size_t c, std::size_t piece) { pass.sort_piece(c, piece, pieces); });
      for (std::size_t width = 1; width < pieces; width *= 2) {
        const std::size_t pairs = pieces / (2 * width);
        const std::size_t shares = (most_parts + gap * pairs - 1) / (gap * pairs);
        workers.run(gap * pairs * shares, [&](std::size_t part) {
          const std::size_t merge = part / shares;
          pass.merge_runs(sorted_in_target, merge / pairs, merge % pairs, width, pieces,
                          part % shares, shares);
        });
        sorted_in_target = !sorted_in_target;
      }
    } else {
      const std::size_t parts = std::min(most_parts, gap);
      workers.run(parts, [&](std::size_t part) {
        pass.sort_chains(gap * part / parts, gap * (part + 1) / parts, unfinished[part]);
      });
    }
    to_finish.clear();
    for (auto& chains : unfinished) {
      to_finish.insert(to_finish.end(), chains.begin(), chains.end());
      chains.clear();
    }
    const std::size_t finishing = std::min(most_parts, to_finish.size());
    workers.run(finishing, [&](std::size_t part) {
      for (std::size_t k = to_finish.size() * part / finishing;
           k < to_finish.size() * (part + 1) / finishing; ++k)
        pass.finish(to_finish[k]);
    });
    if (sorted_in_target) std::swap(source, target);
  }
  return source;
}

}  // namespace kestrune
