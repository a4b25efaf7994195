// The morning report: one line that sums up what a run, a check or an audit found
// over the whole board, each area counted once, as what it is.
#pragma once

#include <cstddef>
#include <string>

namespace kestrune {

struct BoardTally {
  std::size_t sorted_already = 0;  // a run keeps the order of its lines
  std::size_t reordered = 0;       // a run changes the order of its lines
  std::size_t rewritten = 0;       // check: the order stays, the bytes change (or backup only)
  std::size_t lf_only = 0;         // lines ending in LF alone run together, not sorted
  std::size_t read_only = 0;       // sorted, but its backup is read-only: the next run stops
  std::size_t failed = 0;          // the area's step failed (a run ends there without -k)
  std::size_t left_changing = 0;   // another program kept changing its listing
  std::size_t not_reached = 0;     // after an area where a run ended with a report
  std::size_t entries = 0;         // of the areas read

  std::size_t areas() const {
    return sorted_already + reordered + rewritten + lf_only + read_only + failed + left_changing +
           not_reached;
  }
};

// The words of a run ("reordered", "failed") or of a check ("to reorder", "would fail").
enum class TallyWords { Run, Check };

// "10 areas: 4 sorted already, 2 reordered, 1 LF-only (not sorted), 1 read-only (the next
// run stops there), 2 failed, 0 left changing, 0 not reached; 1210 entries in all"
std::string tally_text(const BoardTally& tally, TallyWords words);

}  // namespace kestrune
