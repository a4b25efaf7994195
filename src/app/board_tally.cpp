/*
 * Joins the counts of a board's areas into one line, worded for a run or for a check; some counts
 * are left out at zero, while others stand even then.
 */
#include "app/board_tally.h"

#include "app/wording.h"

namespace kestrune {

std::string tally_text(const BoardTally& tally, TallyWords words) {
  const bool run = words == TallyWords::Run;
  std::string text = counted(tally.areas(), "area", "areas") + ": ";
  text += std::to_string(tally.sorted_already) + " sorted already, ";
  text += std::to_string(tally.reordered) + (run ? " reordered, " : " to reorder, ");
  if (tally.rewritten != 0) text += std::to_string(tally.rewritten) + " to rewrite, ";
  if (tally.lf_only != 0) text += std::to_string(tally.lf_only) + " LF-only (not sorted), ";
  if (tally.read_only != 0)
    text += std::to_string(tally.read_only) + " read-only (the next run stops there), ";
  text += std::to_string(tally.failed) + (run ? " failed, " : " would fail, ");
  // A run prints this count even at 0; a check prints it only when it is not zero.
  if (run || tally.left_changing != 0)
    text += std::to_string(tally.left_changing) + " left changing, ";
  text += std::to_string(tally.not_reached) + " not reached; ";
  return text + counted(tally.entries, "entry", "entries") + " in all";
}

}  // namespace kestrune
